#pragma once

#include <QFile>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include "sha256.h"

class Clock;
class QNetworkAccessManager;
class QNetworkReply;

// One package download: a GET whose body is written to a file as it arrives
// and hashed on the way, within a total time-out and at most `size` bytes.
// The owner can watch its progress and abort it; an abort completes run() at
// once, before abort() returns.
class PackageDownload : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool started = false;
        // True when the transfer completed with an HTTP answer, within the
        // limits, and every byte reached the file.
        bool ok = false;
        int status = 0;
        qint64 written = 0;
        QString sha256; // of the bytes written
    };

    PackageDownload(QNetworkAccessManager& manager, Clock& clock, QNetworkRequest request,
                    QString file_path, qint64 size, qint64 timeout_ms, QObject* parent = nullptr);

    QCoro::Task<Result> run();
    void abort();
    // 0 until the answer announces its length.
    int percent() const;

private:
    void take();
    bool finish_file();

    QNetworkAccessManager& manager_;
    Clock& clock_;
    QNetworkRequest request_;
    QFile file_;
    qint64 size_;
    qint64 timeout_ms_;
    QPointer<QNetworkReply> reply_;
    Sha256 hash_;
    qint64 announced_ = -1;
    qint64 received_ = 0;
    bool aborted_ = false;
    bool write_failed_ = false;
};
