#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <utility>

// Pictures named by a digest that any number of controls may wait for at
// once: one load per digest at a time, shared by everyone who waits for it.
// Waiters are held weakly: one that is gone when the picture arrives is
// skipped, and so is one that no longer wants it. The checked picture is
// handed back through the waiter's own `show`; nothing here touches a control.
class PictureShare : public QObject {
    Q_OBJECT
public:
    using Show = std::function<void(const QPixmap&)>;
    struct Waiter {
        QPointer<QObject> control;
        Show show;
    };
    // Answers the checked image, or a null image when the load failed.
    using Load = std::function<QCoro::Task<QImage>()>;
    // Whether `control` still wants the picture of `key` once it is there.
    using Wants = std::function<bool(const QObject& control, const QString& key)>;

    // At most `limit` pictures are kept, the first added going first; 0 keeps all.
    explicit PictureShare(qsizetype limit = 0, Wants wants = {}, QObject* parent = nullptr);

    // Shows the kept picture of `key` at once, or joins the load of `key` in
    // flight, or starts `load` for it.
    void want(const QString& key, QObject* control, Show show, const Load& load);
    // Forgets every picture and waiter; a load in flight then ends without effect.
    void clear();

    // The pictures kept, in the order they were added.
    QList<std::pair<QString, QPixmap>> cache;
    // A key is present exactly while its load runs.
    QHash<QString, QList<Waiter>> waiters;

private:
    static QCoro::Task<> run(QPointer<PictureShare> self, QString key, quint64 generation,
                             Load load);
    void finish(const QString& key, const QImage& image);

    qsizetype limit_;
    Wants wants_;
    // Moves on at every clear(), so that a load started before it is dropped.
    quint64 generation_ = 0;
};
