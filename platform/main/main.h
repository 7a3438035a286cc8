#pragma once

#include "main/controller.h"
#include "main/flows.h"
#include "main/views.h"
#include "main/waiters.h"
#include "network/response.h"
#include "ui/ui.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <functional>

#include <QCoroTask>

class Packages;
class Network;
class PlatformBridge;
class QPushButton;
class QWidget;
class Ui;

// The app's controller core: start-up, state sync and navigation. It owns the
// shell, the service client, the package manager, the state snapshot and the
// current view, keeps the snapshot in step with the service, decides after
// every snapshot what to redraw and where to go, and holds the flows, which
// own everything else. Flows see it as a Controller.
class Main : public Controller {
    Q_OBJECT
public:
    Main(PlatformBridge& bridge, const Environment& env, QWidget* parent = nullptr);
    // Answers every request and download in flight, then deletes the flows
    // in reverse order, and then the shell, while everything is still whole.
    ~Main() override;

    // Runs the start-up steps once the controller sits in its window.
    void start();

    Ui& shell() override { return *ui_; }
    Flows& flows() override { return flows_; }
    Network* net() const override { return net_; }
    Packages* packs() const override { return packs_; }
    PlatformBridge& bridge() const override;
    const Environment& env() const override;
    QString data_path(const QString& name) const override;

    const QJsonObject& state() const override { return state_; }
    const QString& view() const override { return view_; }
    qint64 peer() const override { return peer_; }
    void set_peer(qint64 id) override { peer_ = id; }
    const QStringList& history() const { return history_; }
    const QJsonObject& tab_pages() const { return tab_pages_; }
    const QString& tab_name() const { return tab_name_; }
    int message_count() const { return message_count_; }
    bool syncing() const { return syncing_; }
    int unread() const;

    // Puts a snapshot in place without deciding anything on it, for tools
    // and tests that stage a screen; `render` or `go` shows it.
    void set_state(QJsonObject snapshot) { state_ = std::move(snapshot); }
    void set_state_value(const QString& key, const QJsonValue& value) { state_[key] = value; }
    // Sets the view on show without going there (no render, no history).
    void set_view(const QString& view) { view_ = view; }
    void clear_history() { history_.clear(); }
    void set_message_count(int count) { message_count_ = count; }
    void set_history(QStringList views) { history_ = std::move(views); }
    void set_tab_pages(QJsonObject places) { tab_pages_ = std::move(places); }
    void set_tab_name(const QString& tab) { tab_name_ = tab; }

    QCoro::Task<> sync() override;
    QCoro::Task<> fetch_state();
    // What follows a "state" answer: the new snapshot and the decision it leads to.
    void apply_state(Response answer);
    void signed_out() override;
    bool failed(const Response& response) override;
    using Controller::failed;

    // Navigation.
    void go(const QString& target, bool remember = true) override;
    void render() override;
    void draw_nav();
    void connection_status();
    QCoro::Task<> switch_tab(QString dest);
    void go_back();
    void window_back();
    void add_page(const QString& view, std::function<void()> builder) override;

private:
    QCoro::Task<bool> mutate_action(QString action, QJsonObject body) override;
    void make_flows();
    void portrait_for(QWidget* picture, const QJsonObject& person);
    void cover_for(QWidget* picture, const QJsonObject& game);
    QJsonObject place(bool whole) const;
    QStringList field_texts() const;
    void refill_fields(const QStringList& texts);
    bool back_in_history();
    void back_by_view();
    void apply_view_frame();
    void build_tabs();
    void style_tabs();
    void loading_page();
    void offline_page();
    void connect_signals();
    void take_over_window();
    void decide(const QJsonObject& previous_room, bool changed);

    QPointer<Ui> ui_;
    Network* net_;
    Packages* packs_;
    QJsonObject state_;
    QString view_;
    QStringList history_;
    QJsonObject tab_pages_;
    QString tab_name_ = Views::HOME;
    qint64 peer_ = 0;
    bool syncing_ = false;
    bool sync_again_ = false;
    int message_count_ = 0;
    qint64 last_system_back_ms_ = -200;

    QHash<QString, std::function<void()>> page_builders_;
    QHash<QString, QPointer<QPushButton>> tab_buttons_;
    // Callers that joined a running sync loop.
    Waiters sync_waiters_;
    Flows flows_;
};
