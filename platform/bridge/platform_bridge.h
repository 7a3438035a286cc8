#pragma once

#include "core/config_store.h"

#include <QObject>
#include <QVariantMap>

class Os;
class QQmlEngine;

// The one object through which a running game and the platform talk, and the
// owner of the user's feedback preferences. Games see it in QML as the global
// `PlatformBridge`. Every request a game makes leaves at once as a signal.
class PlatformBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap context READ context NOTIFY context_changed)
public:
    // Loads preferences.cfg from `data_dir` when it exists.
    PlatformBridge(Os& os, QString data_dir, QObject* parent = nullptr);

    QVariantMap context() const { return context_; }
    void set_context(const QVariantMap& context);

    Q_INVOKABLE void set_preference(const QString& key, bool enabled);
    Q_INVOKABLE bool is_sfx_enabled() const;
    Q_INVOKABLE bool is_haptic_enabled() const;
    Q_INVOKABLE void vibrate(int ms);

    Q_INVOKABLE void return_to_lobby();
    Q_INVOKABLE void submit_command(const QVariantMap& payload, const QString& operation_id);
    Q_INVOKABLE void request_rematch();
    Q_INVOKABLE void request_waiting();

    // Makes this object the global `PlatformBridge` of every scene of `engine`.
    void expose_to(QQmlEngine& engine);

    QString preferences_path() const;
    // Saves preferences.cfg; the update offer writes "updates" itself.
    bool save_preferences() const;

    ConfigStore preferences;

    static constexpr int MAX_VIBRATION_MS = 500;

signals:
    void return_requested();
    void room_event(const QVariantMap& payload);
    void play_requested(const QVariantMap& context);
    void command_requested(const QVariantMap& payload, const QString& operation_id);
    void rematch_requested();
    void waiting_requested();
    void context_changed();

private:
    Os& os_;
    QString data_dir_;
    QVariantMap context_;
};
