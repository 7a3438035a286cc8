#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QWebSocket>

#include <functional>

// One scripted player of the match load: its own connections and event
// socket, told of every "state" push.
class MatchClient : public QObject {
    Q_OBJECT
public:
    MatchClient(QString endpoint, QSslConfiguration tls, QObject* parent = nullptr);

    using Answer = std::function<void(int status, const QJsonObject& body)>;
    void post(const QString& action, const QJsonObject& body, Answer answer);
    void open_events();

    QString token;
    qint64 id = 0;
    bool events_open = false;
    int reopens = 0;
    static constexpr int MAX_REOPENS = 10;
    int failures = 0;
    std::function<void()> pushed;

private:
    QString endpoint_;
    QSslConfiguration tls_;
    QNetworkAccessManager manager_;
    QWebSocket events_;
    QNetworkRequest events_request_;
    bool reopening_ = false;
};
