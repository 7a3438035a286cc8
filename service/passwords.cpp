#include "passwords.h"

#include <QMetaObject>
#include <QPointer>

#include <sodium.h>

Passwords::Passwords(QObject* parent) : QObject(parent) {
    // Each hash holds 64 MiB while it runs; four at a time keep memory bounded.
    pool_.setMaxThreadCount(4);
}

Passwords::~Passwords() {
    pool_.waitForDone();
}

QString Passwords::hash(const QString& password) {
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool Passwords::verify(const QString& stored, const QString& password) {
    const QByteArray hashed = stored.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return !hashed.isEmpty() && crypto_pwhash_str_verify(hashed.constData(), bytes.constData(),
                                                         quint64(bytes.size())) == 0;
}

void Passwords::run(QObject* context, std::function<QString()> work,
                    std::function<void(const QString&)> done) {
    QPointer<QObject> guard(context);
    ++waiting_;
    pool_.start([this, guard, work = std::move(work), done = std::move(done)]() mutable {
        QString result = work();
        QMetaObject::invokeMethod(
            this,
            [this, guard, result = std::move(result), done = std::move(done)] {
                --waiting_;
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}
