#pragma once

#include "network/response.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

#include <QCoroTask>

class Network;
class Packages;
class PlatformBridge;
class Shell;
struct Environment;
struct Flows;

// What a flow sees of the app's controller: the state snapshot and the view
// on show, the moves between views, the posts that sync after them, the
// other flows, and the shell to build its views with.
class Controller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Shell& shell() = 0;
    virtual Flows& flows() = 0;
    virtual Network* net() const = 0;
    virtual Packages* packs() const = 0;
    virtual PlatformBridge& bridge() const = 0;
    virtual const Environment& env() const = 0;
    virtual QString data_path(const QString& name) const = 0;

    virtual const QJsonObject& state() const = 0;
    virtual const QString& view() const = 0;
    // The chat partner on screen or last on screen; 0 is the system channel.
    virtual qint64 peer() const = 0;
    virtual void set_peer(qint64 id) = 0;
    QJsonObject me() const;
    QJsonObject room() const;
    QJsonObject contact(qint64 id) const;

    virtual void go(const QString& target, bool remember = true) = 0;
    virtual void render() = 0;
    // Flows register the builder of each view they own.
    virtual void add_page(const QString& view, std::function<void()> builder) = 0;
    virtual QCoro::Task<> sync() = 0;
    virtual void signed_out() = 0;
    // Posts `action`, shows its error or syncs, and answers success.
    template <typename Action> QCoro::Task<bool> mutate(const Action& action) {
        return mutate_action(Action::action(), action.to_json());
    }
    // Shows the error of a failed answer; true when it failed.
    virtual bool failed(const Response& response) = 0;
    template <typename T> bool failed(const Result<T>& result) { return failed(result.response()); }
    static QString nonce();

signals:
    void sync_complete();

protected:
    virtual QCoro::Task<bool> mutate_action(QString action, QJsonObject body) = 0;
};
