#pragma once

#include "main/flow.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

class QQuickWidget;
namespace Protocol {
struct MatchView;
}

// Hosts the room's game: opens its entry scene in place of the hidden
// controller, feeds it newer match snapshots in revision order, relays its
// commands and the host's end-of-match requests, and closes it.
class GameHost : public Flow {
    Q_OBJECT
public:
    // Takes the running game's requests from the bridge.
    explicit GameHost(Controller& main);
    ~GameHost() override;

    virtual bool game_running() const { return !active_scene.isNull(); }
    virtual void open_game() { opening(); }
    virtual void close_game();
    virtual void update_game_snapshot() { updating(); }
    virtual void send_game_command(const QVariantMap& payload, const QString& operation_id) {
        sending(payload, operation_id);
    }
    virtual void finished_room_action(const QString& action) { finishing(action); }

    // After a changed snapshot: a game whose match is gone closes, one whose
    // match moved on gets the newer snapshot.
    void follow_snapshot();
    bool back() override;
    void signed_out() override;

    // The running game's scene, shown beside the controller; null when no
    // game session exists.
    QPointer<QQuickWidget> active_scene;

    static inline const QString CANNOT_START = QStringLiteral("游戏无法启动，请重新下载游戏包");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> opening();
    QCoro::Task<> updating();
    QCoro::Task<> sending(QVariantMap payload, QString operation_id);
    QCoro::Task<> finishing(QString action);
    bool hosting_finished_room() const;

    QString package_error(const QJsonObject& room) const;
    QVariantMap new_context(const QJsonObject& room, const Protocol::MatchView& match) const;
    // Makes the scene of `game_id` beside the controller; "" or the reason
    // it could not be shown, in which case nothing of it is left.
    QString show_scene(const QString& game_id);
    void fit_scene();
    void free_tutorial();

    // Closed scenes whose deferred deletion has not run yet.
    QList<QPointer<QQuickWidget>> closing_;
};
