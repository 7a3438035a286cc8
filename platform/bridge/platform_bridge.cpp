/*
 * Passes a game's requests on to the platform as signals and keeps the feedback switches in a
 * preferences file. The switches are read once at construction, and a change made through
 * set_preference is saved straight away. Data for the game travels the other way through the
 * context map, whose change signal lets QML bindings read it again. Vibration passes through the
 * haptic switch and a length limit before it reaches the Os object, which is held by reference and
 * must outlive the bridge.
 */
#include "platform_bridge.h"

#include "core/os.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>

namespace {
const QString FEEDBACK = QStringLiteral("feedback");
}

PlatformBridge::PlatformBridge(Os& os, QString data_dir, QObject* parent)
    : QObject(parent), os_(os), data_dir_(std::move(data_dir)) {
    if (QFile::exists(preferences_path()))
        preferences.load(preferences_path());
}

QString PlatformBridge::preferences_path() const {
    return QDir(data_dir_).filePath(QStringLiteral("preferences.cfg"));
}

bool PlatformBridge::save_preferences() const {
    return preferences.save(preferences_path());
}

void PlatformBridge::set_context(const QVariantMap& context) {
    // The map is replaced, not merged, so keys of the former context are gone. A font_scale in the
    // caller's map is overwritten.
    context_ = context;
    // A running game sizes its text as the app does; an empty context stays empty.
    if (!context_.isEmpty())
        context_.insert(QStringLiteral("font_scale"), os_.font_scale());
    emit context_changed();
}

void PlatformBridge::set_preference(const QString& key, bool enabled) {
    // The file holds the three feedback switches and nothing a game may invent.
    if (key != u"sound" && key != u"haptic" && key != u"messages")
        return;
    preferences.set(FEEDBACK, key, enabled);
    save_preferences();
}

bool PlatformBridge::is_sfx_enabled() const {
    // Sound is on until the user turns it off: a missing entry, or one that is not a boolean,
    // counts as true.
    return preferences.get_bool(FEEDBACK, QStringLiteral("sound"), true);
}

bool PlatformBridge::is_haptic_enabled() const {
    return preferences.get_bool(FEEDBACK, QStringLiteral("haptic"), true);
}

void PlatformBridge::vibrate(int ms) {
    // The length comes from the game, so it is bounded here: 2000 becomes 500 and -5 becomes 0.
    if (is_haptic_enabled() && os_.mobile())
        os_.vibrate(std::clamp(ms, 0, MAX_VIBRATION_MS));
}

void PlatformBridge::return_to_lobby() {
    emit return_requested();
}

void PlatformBridge::submit_command(const QVariantMap& payload, const QString& operation_id) {
    emit command_requested(payload, operation_id);
}

void PlatformBridge::request_rematch() {
    emit rematch_requested();
}

void PlatformBridge::request_waiting() {
    emit waiting_requested();
}

void PlatformBridge::expose_to(QQmlEngine& engine) {
    // The QML context does not take ownership, so the bridge has to live as long as scenes of this
    // engine use it.
    engine.rootContext()->setContextProperty(QStringLiteral("PlatformBridge"), this);
}
