#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class Database;
struct ServiceConfig;

// The operator's `publish` command. Each game package `NAME.pck` comes with
// `NAME.json` beside it:
//
//   {"id": "bomb_plane", "name": "炸飞机", "version_code": 3, "rules_version": 2,
//    "max_players": 2, "min_players": 2, "room_options": [{"key": "first_player", "label": "先手",
//    "choices": ["HOST_FIRST", "GUEST_FIRST", "RANDOM"]}], "cover": "cover.webp"}
//
// (`id` defaults to NAME; `engine_version`, `min_platform` and
// `bridge_api_version` default to "4.7.2", 14 and 1; `cover` is a WebP file
// relative to the JSON file.) An installer `NAME.apk` comes with `NAME.json`:
//
//   {"version_code": 15, "version_name": "1.1.0", "changelog": "…"}
//
// (with `mirror_base` set in service.cfg, the catalog also names the
// installer's mirror address, <mirror_base>v<version_name>/zorvik-online.apk.)
//
// Files are copied under packages/ and downloads/, the database records them,
// and a newly signed catalog replaces catalog.json. All of it or nothing.
class Publisher {
public:
    Publisher(const ServiceConfig& config, Database& db);

    // Empty on success.
    QString publish(const QStringList& paths);

    static constexpr qint64 MAX_PACKAGE = 134'217'728;
    static constexpr qint64 MAX_COVER = 2'097'152;
    static constexpr qint64 MAX_INSTALLER = 268'435'456;

private:
    QString publish_game(const QString& path);
    QString publish_installer(const QString& path);
    QString read_metadata(const QString& path, QJsonObject& metadata);
    // Copies `from` to `folder`/`name` unless it is already there. Empty on success.
    QString place(const QString& from, const QString& folder, const QString& name);

    const ServiceConfig& config_;
    Database& db_;
};
