#pragma once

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
class QPushButton;

// The app's controller core: start-up, state sync and navigation. It owns the
// service client, the package manager, the state snapshot and the current
// view, keeps the snapshot in step with the service, decides after every
// snapshot what to redraw and where to go, and holds the flows, which own
// everything else.
class Main : public Ui {
    Q_OBJECT
public:
    Main(PlatformBridge& bridge, const Environment& env, QWidget* parent = nullptr);
    // Answers every request and download in flight, then deletes the flows
    // in reverse order, while everything is still whole.
    ~Main() override;

    // Runs the start-up steps once the controller sits in its window.
    void start();
    Flows& flows() { return flows_; }

    QCoro::Task<> sync();
    QCoro::Task<> fetch_state();
    // What follows a "state" answer: the new snapshot and the decision it leads to.
    void apply_state(Response answer);
    int unread() const;
    void signed_out();
    // Posts `action`, shows its error or syncs, and answers success.
    template <typename Action> QCoro::Task<bool> mutate(const Action& action) {
        return mutate_action(Action::action(), action.to_json());
    }
    bool failed(const Response& response);
    template <typename T> bool failed(const Result<T>& result) { return failed(result.response()); }
    static QString nonce();
    QJsonObject contact(qint64 id) const;

    QJsonObject me() const;
    QJsonObject room() const;

    // Navigation.
    void go(const QString& target, bool remember = true);
    void render();
    void draw_nav();
    void connection_status();
    QCoro::Task<> switch_tab(QString dest);
    void go_back();
    void window_back();
    // Flows register the builder of each view they own.
    void add_page(const QString& view, std::function<void()> builder);

    QString data_path(const QString& name) const;

    void portrait_for(QWidget* picture, const QJsonObject& person) override;
    void cover_for(QWidget* picture, const QJsonObject& game) override;

    Network* net;
    Packages* packs;
    QJsonObject state;
    QString view;
    QStringList history;
    QJsonObject tab_pages;
    QString tab_name = Views::HOME;
    // The chat partner on screen or last on screen; 0 is the system channel.
    qint64 peer = 0;
    bool syncing = false;
    bool sync_again = false;
    int message_count = 0;
    qint64 last_system_back_ms = -200;

signals:
    void sync_complete();

private:
    QCoro::Task<bool> mutate_action(QString action, QJsonObject body);
    void make_flows();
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

    QHash<QString, std::function<void()>> page_builders_;
    QHash<QString, QPointer<QPushButton>> tab_buttons_;
    // Callers that joined a running sync loop.
    Waiters sync_waiters_;
    Flows flows_;
};
