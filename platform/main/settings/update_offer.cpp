/*
 * Offers a newer build found in the package catalog and carries out the user's answer.
 * offer_update() drops versions that are old, ignored or already shown, waits out an open
 * confirmation, then has open_overlay() and build_buttons() build the modal card. On Android the
 * card stays open and shows the download's progress where the notes were; elsewhere it closes and
 * save_to() downloads to the file picked in a save dialog. A non-null update_overlay means an
 * offer is open, and the Android download compares against it after its wait before touching the
 * card again.
 */
#include "update_offer.h"

#include "bridge/platform_bridge.h"
#include "core/clock.h"
#include "core/environment.h"
#include "core/os.h"
#include "core/protocol/reader.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/settings/update_overlay.h"
#include "network/network.h"
#include "packages/packages.h"
#include "packages/update_worker.h"
#include "ui/rounded_picture.h"
#include "ui/shell.h"
#include "ui/style_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MIB = 1048576.0;
// The offer's two buttons, between which left and right move the focus.
const QString UPDATE_BUTTON = QStringLiteral("update_button");

// A check box that answers a touch over its whole row, not just its box and words.
class RowCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Falls back to the numeric version code when the release carries no name. An apk_size of 52428800
// bytes divided by MIB reads as "50.0 MB".
QString size_line(const QJsonObject& release, int newest) {
    const QString name = release.value(u"version_name"_qs).toString();
    const QString version =
        name.isEmpty() ? QStringLiteral("版本 %1").arg(newest) : QStringLiteral("Zorvik ") + name;
    return QStringLiteral("%1  ·  %2 MB")
        .arg(version)
        .arg(double(Protocol::integer_or(release.value(u"apk_size"_qs))) / MIB, 0, 'f', 1);
}

} // namespace

UpdateOffer::UpdateOffer(Controller& main) : Flow(main) {}

bool UpdateOffer::update_open() const {
    return update_overlay != nullptr;
}

QFileDialog* UpdateOffer::save_dialog() const {
    return save_dialog_;
}

// Going back counts as cancelling, so the ignore choice is stored just as with the cancel button.
// False means there was no offer to close.
bool UpdateOffer::back() {
    if (!update_open())
        return false;
    close_update(true);
    return true;
}

// Runs the checks from cheapest to most intrusive and opens the card if all pass. A manual request
// gets a message when there is nothing to install; an automatic one ends silently.
void UpdateOffer::offer_update(bool manual) {
    Controller& m = main_;
    const QJsonObject& catalog = m.packs()->catalog;
    const int newest = int(Protocol::integer_or(catalog.value(u"version_code"_qs)));
    if (newest <= Packages::PLATFORM) {
        if (manual)
            ui_.tell(QStringLiteral("当前已是最新版本"));
        return;
    }
    // The installer must come from the configured server's own downloads folder; a link to
    // anywhere else, or an empty one, counts as unavailable.
    if (!catalog.value(u"apk_url"_qs)
             .toString()
             .startsWith(m.net()->endpoint + u"/downloads/"_qs)) {
        if (manual)
            ui_.tell(QStringLiteral("新版安装包暂不可用"));
        return;
    }
    // An automatic offer skips the ignored version and the one already shown in this run. A manual
    // request passes both, which is how an ignored version can be seen again and un-ignored.
    const int ignored = int(m.bridge().preferences.get_int(UPDATES, IGNORED, 0));
    if (!manual && (newest == ignored || newest == prompted_version))
        return;
    if (update_overlay)
        return;
    // This comes before prompted_version is set: otherwise the postponed automatic call would take
    // the version for one already shown and drop it.
    if (ui_.open_confirmation()) {
        offer_after_dialog(manual);
        return;
    }
    prompted_version = newest;
    update_version = newest;
    // Takes focus from the page below, so typing no longer reaches it under the card. On mobile
    // nothing on the card takes the focus in its place.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    m.env().os->hide_keyboard();
    open_overlay(catalog, newest, ignored);
}

// The offer waits for the confirmation to go, then runs once at the end of
// that frame.
void UpdateOffer::offer_after_dialog(bool manual) {
    // Several requests may arrive while one confirmation is open. They merge into a single offer,
    // which is manual if at least one of them was.
    pending_manual_ = pending_manual_ || manual;
    QWidget* dialog = ui_.open_confirmation();
    if (!dialog || watched_dialog_ == dialog)
        return;
    watched_dialog_ = dialog;
    watched_dialog_->installEventFilter(this);
}

bool UpdateOffer::eventFilter(QObject* watched, QEvent* event) {
    // Either event ends this watch. If a confirmation is still open when the postponed
    // offer_update() gets that far, it starts a new watch.
    if (watched == watched_dialog_ &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        watched_dialog_->removeEventFilter(this);
        watched_dialog_ = nullptr;
        const bool manual = std::exchange(pending_manual_, false);
        // The zero timer lets the dialog finish handling its event before the card is built, and
        // using this object as context drops the call if the offer is destroyed first.
        QTimer::singleShot(0, this, [this, manual] { offer_update(manual); });
        return false;
    }
    if (event->type() == QEvent::KeyPress && update_overlay &&
        watched->objectName() == UPDATE_BUTTON) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // Two buttons: either way leads to the other one.
            for (auto* other : update_overlay->findChildren<QPushButton*>())
                if (other != watched && other->objectName() == UPDATE_BUTTON) {
                    other->setFocus(Qt::TabFocusReason);
                    return true;
                }
        }
    }
    return Flow::eventFilter(watched, event);
}

// Fills the card from top to bottom: heading, version and size, scrolling notes, ignore box,
// buttons. Sizing comes last because fit() measures the notes.
void UpdateOffer::open_overlay(const QJsonObject& release, int newest, int ignored) {
    auto* overlay = new UpdateOverlay(ui_.surface());
    // Set before the buttons are built, since build_buttons() hands the focus order to the overlay
    // through this member.
    update_overlay = overlay;
    QWidget* column = overlay->column();

    auto* head = new QWidget(column);
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(0, 0, 0, 0);
    head_row->setSpacing(12);
    auto* icon = new RoundedPicture(head);
    icon->setFixedSize(44, 44);
    icon->show_file(QStringLiteral(":/platform/assets/app_icon.png"));
    head_row->addWidget(icon);
    ui_.label(head, QStringLiteral("发现新版本"), 20);
    head_row->addStretch(1);
    Shell::append(column, head);

    ui_.label(column, size_line(release, newest), 14, Shell::MUTED);

    auto* box = new QScrollArea(column);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* text_holder = new QWidget(box);
    QLabel* notes =
        ui_.label(text_holder, release.value(u"changelog"_qs).toString().trimmed(), 14, Shell::INK);
    box->setWidget(text_holder);
    // The notes lie on the card: neither the viewport nor the scroll area's
    // content paints a background of its own.
    box->viewport()->setAutoFillBackground(false);
    text_holder->setAutoFillBackground(false);
    Shell::append(column, box);
    overlay->set_notes(box, notes);

    auto* ignore = new RowCheckBox(QStringLiteral("忽略此版本"), column);
    ignore->setFont(ui_.theme().font(14));
    // Starts checked only on a manual offer of the ignored version, as an automatic one has
    // returned by then. Unchecking it and closing clears the stored choice.
    ignore->setChecked(newest == ignored);
    // The kit has no check box of its own; this one takes the kit's colours.
    ignore->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; spacing: 8px; }"
                       "QCheckBox:focus { color: %2; }"
                       "QCheckBox::indicator { width: 18px; height: 18px; border-radius: 5px;"
                       " border: 1px solid %3; background: %4; }"
                       "QCheckBox::indicator:focus { border: 2px solid %5; }"
                       "QCheckBox::indicator:checked { background: %2; border-color: %2;"
                       " image: url(:/platform/assets/icons/check.svg); }")
            .arg(css_color(Shell::MUTED), css_color(Shell::BLUE), css_color(Shell::LINE),
                 css_color(Shell::FIELD_IDLE), css_color(Shell::FOCUS_RING)));
    if (ui_.mobile()) {
        // Without a focus policy the box is also skipped by the overlay's focus cycle.
        ignore->setFocusPolicy(Qt::NoFocus);
        ignore->setAttribute(Qt::WA_Hover, false);
        ignore->setMinimumHeight(48);
    }
    update_ignore = ignore;
    Shell::append(column, ignore);

    build_buttons(column, release, notes);
    overlay->fit();
    overlay->show();
    overlay->raise();
    // Gives the keyboard a starting point inside the card.
    if (!ui_.mobile())
        ignore->setFocus(Qt::OtherFocusReason);
}

// The install handler keeps guarded pointers to the card's widgets, because the download it starts
// can outlive them.
void UpdateOffer::build_buttons(QWidget* column, const QJsonObject& release, QLabel* notes) {
    auto* row = new QWidget(column);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    QPointer<QLabel> detail = notes;
    QPushButton* cancel =
        ui_.button(row, QStringLiteral("取消"), Action(this, [this] { close_update(true); }));
    QPointer<QPushButton> cancel_button = cancel;
    auto* install = ui_.button(row, QStringLiteral("立刻更新"), {}, true);
    QPointer<QPushButton> install_button = install;
    connect(install, &QPushButton::clicked, this,
            [this, release, detail, install_button, cancel_button] {
                if (main_.env().os->name() == u"Android") {
                    install_android_update(release, detail, install_button, cancel_button);
                } else {
                    // Closing with false leaves the stored ignore choice untouched: asking for the
                    // update says nothing about ignoring it.
                    close_update(false);
                    save_update(release);
                }
            });
    for (QPushButton* button : {cancel, install}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Both buttons share one object name, by which eventFilter() recognises them and finds the
        // other one for the arrow keys.
        button->setObjectName(UPDATE_BUTTON);
        button->installEventFilter(this);
    }
    layout->setStretch(0, 1);
    layout->setStretch(1, 1);
    Shell::append(column, row);
    update_overlay->set_focus_cycle({update_ignore.data(), cancel, install});
}

// Safe to call with no offer open, when it does nothing. The download is cancelled whether or not
// the choice is remembered.
void UpdateOffer::close_update(bool remember) {
    if (!update_overlay)
        return;
    // Let go of the overlay first: a download answers inside cancel_update()
    // and must find its overlay gone.
    QPointer<UpdateOverlay> overlay = std::exchange(update_overlay, nullptr);
    PlatformBridge& bridge = main_.bridge();
    if (remember) {
        const bool checked = update_ignore && update_ignore->isChecked();
        // Writes only when the box is checked or this very version was the ignored one. With 41
        // stored and 42 offered, closing unchecked keeps 41; with 42 stored, it resets the value
        // to 0.
        if (checked || bridge.preferences.get_int(UPDATES, IGNORED, 0) == update_version) {
            bridge.preferences.set(UPDATES, IGNORED, checked ? update_version : 0);
            if (!bridge.save_preferences())
                ui_.tell(QStringLiteral("版本偏好保存失败"));
        }
    }
    main_.packs()->cancel_update();
    if (overlay) {
        overlay->hide();
        // Deletion is deferred because the call may come from a click on one of the overlay's own
        // buttons, which must survive its signal.
        overlay->deleteLater();
    }
}

// Downloads into UPDATE_FILE while the card stays open, then passes the outcome to hand_over().
// The parameters are taken by value because the coroutine outlives the click that started it.
QCoro::Task<> UpdateOffer::install_android_update(QJsonObject release, QPointer<QLabel> detail,
                                                  QPointer<QPushButton> install,
                                                  QPointer<QPushButton> cancel) {
    Packages& packs = *main_.packs();
    if (packs.updating)
        co_return;
    if (install)
        install->setEnabled(false);
    // Hidden, not deleted: close_update() still reads its state if the user cancels during the
    // download.
    if (update_ignore)
        update_ignore->hide();
    QPointer<UpdateOverlay> overlay = update_overlay;
    const qint64 total = Protocol::integer_or(release.value(u"apk_size"_qs));
    if (detail)
        detail->setText(QStringLiteral("准备下载安装包…"));
    // The ticks end with the overlay, or when the download is over.
    QPointer<QObject> ticker = new QObject(overlay);
    show_progress(detail, ticker, total);
    QPointer<UpdateOffer> alive = this;
    const QString err = co_await packs.download_update(release, packs.UPDATE_FILE);
    // During the wait the offer may have been destroyed, or its card closed and perhaps replaced
    // by another. The result then has no card to appear on.
    if (!alive || !overlay || overlay != update_overlay)
        co_return;
    // Stops the ticks before the outcome is written, so a late one can't overwrite it with a
    // percentage.
    delete ticker.data();
    hand_over(detail, install, cancel, err);
    overlay->fit();
}

// Each tick arms the next one, with the ticker object as the timer's context. A tick without a
// running request or a known total leaves the text as it is.
void UpdateOffer::show_progress(QPointer<QLabel> detail, QPointer<QObject> ticker, qint64 total) {
    main_.env().clock->after(PROGRESS_MS, ticker, [this, detail, ticker, total] {
        const UpdateRequest* request = main_.packs()->update_request;
        if (request && total > 0 && detail) {
            // With 3000000 of 4000000 bytes received this shows 75%. A share of 99.6 would round
            // to 100 but is held at 99, since the download has not yet reported its end.
            const double share = 100.0 * double(request->received()) / double(total);
            detail->setText(
                QStringLiteral("正在下载  %1%").arg(std::min(99, int(std::lround(share)))));
        }
        show_progress(detail, ticker, total);
    });
}

// An empty err means the download succeeded. Failing to open the installer fills err as well, so
// both kinds of failure end in the same message and retry label.
void UpdateOffer::hand_over(QLabel* detail, QPushButton* install, QPushButton* cancel,
                            QString err) {
    if (err.isEmpty()) {
        Os& os = *main_.env().os;
        const QString path = QFileInfo(main_.packs()->UPDATE_FILE).absoluteFilePath();
        // The companion's installer comes with the build that has the
        // notification module; any other build opens the file with the system.
        const bool opened =
            os.message_notifications() ? os.open_installer(path) : os.open_file(path);
        if (opened) {
            if (detail)
                detail->setText(QStringLiteral("安装包已校验，请在系统安装界面确认更新。"));
            if (install)
                install->setText(QStringLiteral("重新打开安装"));
            if (cancel)
                cancel->setText(QStringLiteral("关闭"));
        } else {
            err = QStringLiteral("未能打开系统安装界面，请重试。");
        }
    }
    if (!err.isEmpty()) {
        if (detail)
            detail->setText(err);
        if (install)
            install->setText(QStringLiteral("重试"));
    }
    // Enabled again after success and failure alike; another click runs install_android_update()
    // from the start.
    if (install)
        install->setEnabled(true);
}

void UpdateOffer::save_update(QJsonObject release) {
    Controller& m = main_;
    if (m.packs()->updating) {
        ui_.tell(QStringLiteral("安装包正在下载"));
        return;
    }
    // One dialog at a time: a second request brings the open one forward. The guarded pointer
    // clears itself once the dialog is deleted.
    if (save_dialog_) {
        save_dialog_->raise();
        return;
    }
    QWidget* window = ui_.surface()->window();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto* dialog = new QFileDialog(window, QStringLiteral("保存安装包"), folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("安卓安装包 (*.apk)"));
    dialog->setDefaultSuffix(QStringLiteral("apk"));
    // Version code 42 suggests the name zorvik-42.apk.
    dialog->selectFile(QStringLiteral("zorvik-%1.apk")
                           .arg(Protocol::integer_or(release.value(u"version_code"_qs))));
    // Keeps the dialog within the window: a window of 400 by 700 gives 400 by 480.
    const QSize size(std::min(560, window->width()), std::min(480, window->height()));
    dialog->resize(size);
    dialog->move(window->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, release](const QString& file) {
        dialog->deleteLater();
        save_to(release, file);
    });
    // Covers cancelling; a chosen file deletes the dialog in the handler above.
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    save_dialog_ = dialog;
    // Returns at once, so the choice arrives through the signals connected above.
    dialog->open();
}

// Reports through messages alone, as the card is already closed. Both arguments are copies that
// last across the wait.
QCoro::Task<> UpdateOffer::save_to(QJsonObject release, QString destination) {
    ui_.tell(QStringLiteral("正在下载并校验安装包…"));
    QPointer<UpdateOffer> alive = this;
    const QString err = co_await main_.packs()->download_update(release, destination);
    if (!alive)
        co_return;
    ui_.tell(err.isEmpty() ? QStringLiteral("安装包已保存，可从文件管理器打开安装") : err);
}
