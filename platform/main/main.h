#pragma once

#include "core/config_store.h"
#include "network/response.h"
#include "ui/ui.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include <QCoroTask>

class AuthScreens;
class CatalogCheck;
class InputRules;
class QKeyEvent;
class Packages;
class Network;
class QPushButton;
class QTimer;

// The app's one screen controller. It owns the service client, the state
// snapshot and the current view, keeps the snapshot in step with the service
// and decides after every snapshot what to redraw and where to go.
class Main : public Ui {
    Q_OBJECT
public:
    Main(PlatformBridge& bridge, const Environment& env, QWidget* parent = nullptr);
    ~Main() override;

    // Runs the start-up steps once the controller sits in its window.
    void start();

    // Checks the signed catalog; "检查更新" asks with `manual` true.
    QCoro::Task<> load_catalog(bool manual = false);
    QCoro::Task<> sync();
    QCoro::Task<> fetch_state();
    // What follows a "state" answer: the new snapshot and the decision it leads to.
    void apply_state(Response answer);
    int unread() const;
    void signed_out();
    QCoro::Task<bool> mutate(QString action, QJsonObject body = {});
    bool failed(const Response& response);
    static QString nonce();
    QJsonObject contact(qint64 id) const;

    QJsonObject me() const;
    QJsonObject room() const;

    // Navigation.
    void go(const QString& target, bool remember = true);
    virtual void render();
    virtual void draw_nav();
    virtual void connection_status();
    QCoro::Task<> switch_tab(QString dest);
    void go_back();
    void window_back();
    // Flows register the builder of each view they own.
    void add_page(const QString& view, std::function<void()> builder);

    // Later flows plug in here; until they exist these do nothing.
    virtual bool game_running() const { return false; }
    virtual void open_game() {}
    virtual void close_game() {}
    virtual void update_game_snapshot() {}
    virtual void resume_join() {}
    virtual void report_room_package() {}
    virtual void load_chat() {}
    virtual void sync_notifications() {}
    virtual void offer_update(bool) {}
    virtual void send_game_command(const QVariantMap&, const QString&) {}
    virtual void finished_room_action(const QString&) {}
    virtual bool update_open() const { return false; }
    virtual void close_update(bool) {}
    virtual bool crop_open() const { return false; }
    virtual void close_crop() {}
    virtual void load_rankings(int) {}
    virtual void catalog_cards(bool) {}
    void forget_join();
    // The drafts section of this service and account.
    QString draft_group() const;
    void flush_drafts();

    QString data_path(const QString& name) const;

    void portrait_for(QWidget* picture, const QJsonObject& person) override;
    void cover_for(QWidget* picture, const QJsonObject& game) override;

    static const QStringList TABS;
    static constexpr int RANK_PAGE_SIZE = 30;

    Network* net;
    Packages* packs;
    std::unique_ptr<CatalogCheck> catalog_check;
    AuthScreens* auth = nullptr;
    QJsonObject state;
    QString view;
    QStringList history;
    QJsonObject tab_pages;
    QString tab_name = QStringLiteral("home");
    qint64 peer = 0;
    bool syncing = false;
    bool sync_again = false;
    int message_count = 0;
    ConfigStore pending;
    ConfigStore drafts;
    QTimer* draft_timer = nullptr;
    bool checking_catalog = false;
    bool manual_check_pending = false;
    int startup_retries = 0;
    bool catalog_checked = false;
    QPointer<QObject> mobile_messages;
    bool app_visible = true;
    qint64 last_system_back_ms = -200;
    QPointF blank_touch{qInf(), qInf()};
    // The room's tutorial overlay while it is shown.
    QPointer<QWidget> tutorial;

    // Fields of the flows that navigation and sign-out touch.
    bool reg_mode = false;
    bool auth_busy = false;
    QString query_text;
    QJsonObject config_room;
    bool resume_busy = false;
    int rank_request = 0;
    int rank_offset = 0;
    QJsonObject rank_data;
    QString rank_error;
    QJsonObject saved_edit;
    QJsonObject edit_composition;
    QJsonArray thread_rows;
    QString chat_draft;
    QJsonArray search_results;

signals:
    void sync_complete();

protected:
    // Key presses that no control used end here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    InputRules* input_rules_ = nullptr;
    QHash<QString, std::function<void()>> page_builders_;
    QHash<QString, QPointer<QPushButton>> tab_buttons_;

private:
    QJsonObject place(bool whole) const;
    QStringList field_texts() const;
    void refill_fields(const QStringList& texts);
    void apply_view_frame();
    void build_tabs();
    void style_tabs();
    void loading_page();
    void offline_page();
    void connect_signals();
    void take_over_window();
    void decide(const QJsonObject& previous_room, bool changed);
    void on_paused();
    void on_resumed();
    void on_exit();
};
