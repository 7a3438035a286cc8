#pragma once

#include <QString>
#include <QStringList>

// The view names and which tab each belongs to.
namespace Views {

inline const QString AUTH = QStringLiteral("auth");
inline const QString LOADING = QStringLiteral("loading");
inline const QString OFFLINE = QStringLiteral("offline");
inline const QString HOME = QStringLiteral("home");
inline const QString ROOM = QStringLiteral("room");
inline const QString CONFIGURE = QStringLiteral("configure");
inline const QString MESSAGES = QStringLiteral("messages");
inline const QString FIND = QStringLiteral("find");
inline const QString CHAT = QStringLiteral("chat");
inline const QString CHAT_SETTINGS = QStringLiteral("chat_settings");
inline const QString LEADERBOARD = QStringLiteral("leaderboard");
inline const QString PROFILE = QStringLiteral("profile");
inline const QString EDIT = QStringLiteral("edit");
inline const QString SETTINGS = QStringLiteral("settings");
inline const QString PASSWORD = QStringLiteral("password");

inline const QStringList TABS = {HOME, MESSAGES, LEADERBOARD, PROFILE};

inline bool is_tab_root(const QString& view) {
    return TABS.contains(view);
}

// The views that empty the history whenever they are shown.
inline bool clears_history(const QString& view) {
    return is_tab_root(view) || view == AUTH || view == LOADING || view == OFFLINE;
}

// The views a step forward may leave behind in the history.
inline bool can_return_to(const QString& view) {
    return is_tab_root(view) || view == ROOM || view == CHAT || view == FIND;
}

// The tab a view makes current; "" leaves the current tab as it is.
inline QString tab_of(const QString& view) {
    if (is_tab_root(view))
        return view;
    if (view == ROOM || view == CONFIGURE)
        return HOME;
    if (view == CHAT || view == CHAT_SETTINGS)
        return MESSAGES;
    if (view == SETTINGS || view == PASSWORD || view == EDIT)
        return PROFILE;
    return {};
}

inline bool has_back_button(const QString& view) {
    static const QStringList with = {ROOM, EDIT,          CONFIGURE, FIND,
                                     CHAT, CHAT_SETTINGS, SETTINGS,  PASSWORD};
    return with.contains(view);
}

inline bool hides_navigation(const QString& view) {
    return view == AUTH || view == CHAT || view == CHAT_SETTINGS || view == CONFIGURE;
}

} // namespace Views
