pragma Singleton
import QtQml
import QtQuick.LocalStorage as Sql

// The tutorial's own memory of having been seen, kept in the game engine's
// offline storage in the user's data folder. The app asks seen() of this
// without making the tutorial; storage that cannot be read counts as seen, so
// a broken store never opens the tutorial on every visit to the room.
QtObject {
    function database() {
        return Sql.LocalStorage.openDatabaseSync("bomb_plane", "1", "炸飞机", 4096);
    }

    function seen() {
        var answer = true;
        try {
            database().transaction(function (tx) {
                tx.executeSql("CREATE TABLE IF NOT EXISTS flags (name TEXT PRIMARY KEY, value INTEGER)");
                var rows = tx.executeSql("SELECT value FROM flags WHERE name = ?", ["tutorial_seen"]).rows;
                answer = rows.length > 0 && rows.item(0).value === 1;
            });
        } catch (error) {
            answer = true;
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
}
