#pragma once

#include "main/flow.h"

#include <QJsonObject>
#include <QPointer>

#include <QCoroTask>

class QCheckBox;
class QFileDialog;
class QLabel;
class QPushButton;
class UpdateOverlay;

// The offer of a newer platform build: decides whether the catalog's
// release is worth showing, remembers an ignored version, and from its
// modal card downloads the installer and hands it to the system installer
// (on Android) or saves it where the user chooses (elsewhere).
class UpdateOffer : public Flow {
    Q_OBJECT
public:
    explicit UpdateOffer(Controller& main);

    // Decides by itself whether to show the offer; `manual` when the user asked.
    virtual void offer_update(bool manual);
    virtual bool update_open() const;
    // Closes the offer and cancels its download; `remember` stores the
    // "忽略此版本" choice.
    virtual void close_update(bool remember);
    // An open offer closes.
    bool back() override;

    QCoro::Task<> install_android_update(QJsonObject release, QPointer<QLabel> detail,
                                         QPointer<QPushButton> install,
                                         QPointer<QPushButton> cancel);
    // Asks where to save the installer; the download starts once a file is chosen.
    void save_update(QJsonObject release);
    // The save dialog while it is open.
    QFileDialog* save_dialog() const;

    QPointer<UpdateOverlay> update_overlay;
    QPointer<QCheckBox> update_ignore;
    int update_version = 0;
    // The last version offered in this run.
    int prompted_version = 0;

    static constexpr int PROGRESS_MS = 250;
    static inline const QString UPDATES = QStringLiteral("updates");
    static inline const QString IGNORED = QStringLiteral("ignored_version");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offer_after_dialog(bool manual);
    void open_overlay(const QJsonObject& release, int newest, int ignored);
    void build_buttons(QWidget* column, const QJsonObject& release, QLabel* notes);
    void show_progress(QPointer<QLabel> detail, QPointer<QObject> ticker, qint64 total);
    void hand_over(QLabel* detail, QPushButton* install, QPushButton* cancel, QString err);
    QCoro::Task<> save_to(QJsonObject release, QString destination);

    QPointer<QObject> watched_dialog_;
    bool pending_manual_ = false;
    QPointer<QFileDialog> save_dialog_;
};
