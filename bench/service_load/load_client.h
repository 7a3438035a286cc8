#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QWebSocket>

#include <functional>

// One simulated user of the load check: its own connections, its event
// socket, and the latency of every action it posted.
class LoadClient : public QObject {
    Q_OBJECT
public:
    LoadClient(QString endpoint, QSslConfiguration tls, QObject* parent = nullptr);

    using Answer = std::function<void(int status, const QJsonObject& body)>;
    void post(const QString& action, const QJsonObject& body, Answer answer);
    void open_events();

    QString token;
    qint64 id = 0;
    qint64 partner = 0;
    int state_pushes = 0;
    int other_pushes = 0;
    bool events_open = false;
    int reopens = 0;
    static constexpr int MAX_REOPENS = 10;
    int failures = 0;
    QList<qint64> latencies_us;

private:
    QString endpoint_;
    QSslConfiguration tls_;
    QNetworkAccessManager manager_;
    QWebSocket events_;
    QNetworkRequest events_request_;
    bool reopening_ = false;
};
