#pragma once

#include "main/flow.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

// The home screen: the game catalog as cards with the action each package
// allows, and the friend-room card that creates a room or joins one by code.
class HomeScreen : public Flow {
    Q_OBJECT
public:
    // Registers the view and follows the package downloads' progress.
    explicit HomeScreen(Controller& main);

    void signed_out() override { state_ = {}; }

    void home_page();
    // The catalog's game cards on the page; `interactive` false shows them only.
    void catalog_cards(bool interactive);
    // Installs game `id` with a progress line and "取消下载" at the end of
    // the page; answers the install's error, "" on success.
    QCoro::Task<QString> download_game(QString id);
    // The progress line and "取消下载" of game `id`'s download, at the end of the page.
    void show_download(const QString& id);
    // A card's button; `action` is the label it showed.
    QCoro::Task<> game_action(QString id, QString action);
    void choose_config(const QJsonObject& game, const QString& room_id = {});
    QCoro::Task<> create_room(QJsonObject game, QJsonObject values = {});
    // "加入" on the friend-room card.
    QCoro::Task<> join_by_code(QString code);

    // A button that takes the whole width of its row (the composer's one control).
    static void stretch(QPushButton* button);

    struct State {
        QString typed_code;
        QString download_id;
        QPointer<QLabel> download_label;
        QPointer<QPushButton> download_cancel;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    void game_card(QWidget* parent, const QJsonObject& game, bool interactive);
    void room_card();
    QCoro::Task<> refresh_catalog();

    State state_;
};
