#pragma once

#include <QHash>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The deadlines of running matches: one timer for the earliest, which calls
// `expired` with each match whose deadline (Unix ms) has come. Deadlines live
// in the database too; after a restart the service arms them again from there.
class MatchClock : public QObject {
    Q_OBJECT
public:
    using Expired = std::function<void(const QString& match_id, qint64 now_ms)>;

    explicit MatchClock(Expired expired, QObject* parent = nullptr);

    // Sets the match's deadline; 0 removes it.
    void arm(const QString& match_id, qint64 deadline_ms);
    qsizetype armed() const { return by_match_.size(); }

private:
    void fire();
    void schedule();

    Expired expired_;
    QMultiMap<qint64, QString> due_;
    QHash<QString, qint64> by_match_;
    QTimer timer_;
};
