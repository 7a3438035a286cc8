#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal, so the service stops from its
// event loop: connections close and the database is closed cleanly.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stop_requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};
