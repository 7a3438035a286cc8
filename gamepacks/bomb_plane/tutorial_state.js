.pragma library
.import QtQuick.LocalStorage as Sql
// Whether this player has seen the tutorial, kept in the app's offline
// storage in the user's data folder. Asked without making the tutorial.

function database() {
    return Sql.LocalStorage.openDatabaseSync("bomb_plane", "1", "炸飞机", 4096);
}

function seen() {
    var answer = false;
    try {
        database().transaction(function (tx) {
            tx.executeSql("CREATE TABLE IF NOT EXISTS flags (name TEXT PRIMARY KEY, value INTEGER)");
            var rows = tx.executeSql("SELECT value FROM flags WHERE name = ?", ["tutorial_seen"]).rows;
            answer = rows.length > 0 && rows.item(0).value === 1;
        });
    } catch (error) {
        answer = false;
    }
    return answer;
}

function markSeen() {
    try {
        database().transaction(function (tx) {
            tx.executeSql("CREATE TABLE IF NOT EXISTS flags (name TEXT PRIMARY KEY, value INTEGER)");
            tx.executeSql("INSERT OR REPLACE INTO flags (name, value) VALUES (?, 1)", ["tutorial_seen"]);
        });
    } catch (error) {
    }
}
