/*
 * Builds the profile form and keeps the unsaved picture choice in state_ until it is saved. A
 * photo goes from the gallery or file dialog through import, the crop page and cutting, and ends
 * as base64 PNG in the pending edit; a preset goes there directly. choice_ counts the choices: a
 * coroutine remembers the number it started with and drops its result once the number has moved
 * on. Pages can be rebuilt at any time, so restore_choice() puts the pending choice onto the new
 * widgets.
 */
#include "profile_editor.h"

#include "android_gallery/android_gallery.h"
#include "avatar_crop/avatar_crop.h"
#include "avatar_photo/avatar_photo.h"
#include "core/environment.h"
#include "core/off_thread.h"
#include "core/os.h"
#include "core/protocol/keys.h"
#include "main/account/auth_screens.h"
#include "main/controller.h"
#include "main/flows.h"
#include "main/views.h"
#include "network/network.h"
#include "ui/kit_accessible.h"
#include "ui/kit_button.h"
#include "ui/rounded_picture.h"
#include "ui/shell.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QBuffer>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Property on the preview that is emptied whenever another picture takes over, so that a late
// portrait download does not replace it.
const char* const PORTRAIT_TAG = "portrait_hash";
constexpr int PRESETS = 8;
constexpr int PRESET_PIXELS = 55;

// Pads the number to two digits: 3 gives avatar_03.webp.
QString preset_file(int number) {
    return QStringLiteral(":/platform/assets/avatars/avatar_%1.webp")
        .arg(number, 2, 10, QLatin1Char('0'));
}

// One cut in two forms: the image for the preview and its PNG bytes for the request. It holds a
// QImage because it is made off the GUI thread, where a QPixmap should not be used.
struct Cut {
    QImage portrait;
    QByteArray png;
};

Cut cut_portrait(const QImage& photo, const QRect& square) {
    Cut cut{AvatarPhoto::crop(photo, square), {}};
    // The buffer writes straight into cut.png, so the bytes are there as soon as save() returns.
    QBuffer buffer(&cut.png);
    buffer.open(QIODevice::WriteOnly);
    cut.portrait.save(&buffer, "PNG");
    return cut;
}

struct Imported {
    AvatarPhoto::Opened opened;
    QImage preview;
};

// Runs off the GUI thread. When the photo cannot be opened, the error is set and the preview stays
// null.
Imported import_photo(const QString& path) {
    Imported imported{AvatarPhoto::open_photo(path), {}};
    if (imported.opened.error.isEmpty())
        imported.preview = AvatarCrop::reduced(imported.opened.image);
    return imported;
}

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Walks up from the control itself through its parents; null gives false.
bool in_file_dialog(const QWidget* control) {
    for (; control; control = control->parentWidget())
        if (qobject_cast<const QFileDialog*>(control))
            return true;
    return false;
}

} // namespace

ProfileEditor::ProfileEditor(Controller& main)
    : Flow(main), crop_(new CropPage(ui_, *main.env().os, this)) {
    main_.add_page(Views::EDIT, [this] { edit_page(); });
    Os& os = *main_.env().os;
    // Without an Android activity gallery_ is not set, and upload() uses the file dialog instead.
    if (os.name() == u"Android")
        if (AndroidActivity* activity = os.activity())
            gallery_ = new AndroidGallery(*activity, os.sdk_int(), this);
}

ProfileEditor::~ProfileEditor() {
    // Takes the page down while the editor is still whole.
    crop_->close();
}

QFileDialog* ProfileEditor::file_dialog() const {
    return dialog_;
}

// Raising the counter makes imports and cuts still under way drop their results, which would
// otherwise land in the emptied state.
void ProfileEditor::new_pass() {
    ++choice_;
    state_ = {};
}

void ProfileEditor::going(const QString& target, bool changed, bool remember) {
    // Only a real, remembered move to the edit view starts afresh. Rebuilding the same view keeps
    // the pending choice.
    if (changed && remember && target == Views::EDIT)
        new_pass();
}

bool ProfileEditor::crop_back() {
    if (!crop_open())
        return false;
    close_crop();
    return true;
}

bool ProfileEditor::back() {
    // Back is handled here only while the profile has no nickname, which is when the form is part
    // of signing up.
    if (main_.view() != Views::EDIT || !main_.me().value(u"nickname"_qs).toString().isEmpty())
        return false;
    ui_.confirm(
        u"返回登录"_qs, u"离开资料设置，返回登录页？"_qs,
        [m = &main_] {
            // The lambda holds the controller and not this editor. reg_mode is reset because it
            // outlasts a sign-out and could bring up the registration form.
            m->net()->set_token(QString());
            m->flows().auth->reg_mode = false;
            m->signed_out();
        },
        u"返回登录"_qs);
    return true;
}

void ProfileEditor::open_crop(const QImage& source, const QRect& previous, CropPage::Apply apply,
                              const QImage& preview) {
    crop_->open(source, previous, std::move(apply), preview);
}

// True only for a control on the page now showing, with no crop page over it. Late answers use
// this to avoid acting on a page the user has left; a null control gives false.
bool ProfileEditor::on_screen(const QWidget* control) const {
    return control && main_.view() == Views::EDIT && ui_.view_page() &&
           ui_.view_page()->isAncestorOf(control) && !crop_open();
}

void ProfileEditor::edit_page() {
    Controller& m = main_;
    const QJsonObject me = m.me();
    QWidget* card = ui_.card(ui_.view_page());
    card_ = card;
    ui_.label(card, QStringLiteral("编辑资料"), 23);
    // Only an untouched edit takes the profile's preset number, or 1 if there is none; a rebuild
    // must not overwrite a pending choice.
    if (state_.saved_edit.empty())
        state_.saved_edit.avatar = Protocol::integer_or(me.value(Protocol::Keys::AVATAR), 1);
    top_row(card, me);
    ui_.label(card, QStringLiteral("预设头像"), 14, Shell::MUTED);
    preset_grid(card);
    ui_.label(card, QStringLiteral("昵称"), 14, Shell::MUTED);
    const QString nickname = me.value(u"nickname"_qs).toString();
    QLineEdit* field = ui_.field(card, QStringLiteral("你的昵称"), NICKNAME_LIMIT);
    field->setText(nickname);
    // Fixed while the form is built, because the sync in save_profile() can refresh the nickname
    // before the next view is picked.
    const bool onboarding = nickname.isEmpty();
    ui_.button(
        card, QStringLiteral("保存资料"),
        Action(this, [this, card = QPointer<QWidget>(card), field = QPointer<QLineEdit>(field),
                      onboarding] { save_profile(card, field, onboarding); }),
        true);
    // Comes last, as it updates the preview, the recrop button and the presets created above.
    restore_choice();
}

void ProfileEditor::top_row(QWidget* card, const QJsonObject& me) {
    QWidget* row = ui_.line(card);
    qobject_cast<QBoxLayout*>(row->layout())->setSpacing(16);
    preview_ = ui_.player_avatar(row, me, 76);
    preview_->setAccessibleName(QStringLiteral("头像预览"));
    auto* buttons = new QWidget(row);
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    Shell::append(row, buttons, Qt::AlignVCenter);
    ui_.button(buttons, QStringLiteral("上传头像"), Action(this, [this] { upload(); }));
    recrop_button_ =
        ui_.button(buttons, QStringLiteral("重新裁剪"), Action(this, [this] { recrop(); }));
    // There is something to frame again if the saved profile has a photo or one was framed in this
    // pass.
    recrop_button_->setVisible(!me.value(u"avatar_hash"_qs).toString().isEmpty() ||
                               !state_.edit_composition.source.isNull());
}

void ProfileEditor::preset_grid(QWidget* card) {
    auto* grid = new QWidget(card);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(10);
    Shell::append(card, grid);
    // The old entries belong to the previous build of the page.
    presets_.clear();
    for (int number = 1; number <= PRESETS; ++number) {
        auto* cell = new QWidget(grid);
        // Four cells to a row: number 6 goes to row 1, column 1, both counted from 0.
        cells->addWidget(cell, (number - 1) / 4, (number - 1) % 4, Qt::AlignCenter);
        QPushButton* button =
            ui_.button(cell, QString(), Action(this, [this, number] { choose_preset(number); }));
        // A picture button: the kit's transparent kind under a rounded picture.
        static_cast<KitButton*>(button)->set_kind(QStringLiteral("tab"));
        button->setFixedSize(PRESET_PIXELS, PRESET_PIXELS);
        const QString name = QStringLiteral("头像 %1").arg(number);
        button->setAccessibleName(name);
        KitAccessible::set_role(button, QStringLiteral("choice"));
        presets_ << button;
        if (!ui_.mobile())
            button->setToolTip(name);
        auto* inside = new QVBoxLayout(button);
        inside->setContentsMargins(0, 0, 0, 0);
        auto* picture = new RoundedPicture(button);
        picture->show_file(preset_file(number));
        // Lets clicks through to the button underneath.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(picture);
    }
    mark_presets();
}

// The preset on show, 0 while the picture is a photo (uploaded or framed now).
int ProfileEditor::shown_preset() const {
    const Protocol::Profile& edit = state_.saved_edit;
    // avatar_image has three states: unset means the picture was not changed, so the saved hash
    // decides; empty means a preset was chosen; filled means a new photo.
    const bool photo = edit.avatar_image
                           ? !edit.avatar_image->isEmpty()
                           : !main_.me().value(u"avatar_hash"_qs).toString().isEmpty();
    return photo ? 0 : int(edit.avatar.value_or(1));
}

void ProfileEditor::mark_presets() {
    const int shown = shown_preset();
    for (qsizetype i = 0; i < presets_.size(); ++i)
        if (presets_[i])
            KitAccessible::set_selected(presets_[i], i + 1 == shown);
}

// The choice of this pass survives a rebuild: a framed photo, or a preset.
void ProfileEditor::restore_choice() {
    const Composition& composition = state_.edit_composition;
    if (!composition.source.isNull()) {
        // The photo and its region are known but the cut is not, so it is made again; apply_crop()
        // updates the preview when it is done.
        if (composition.portrait.isNull()) {
            apply_crop(composition.source, composition.region);
            return;
        }
        state_.saved_edit.avatar_image = base64(composition.png);
        show_cut();
    } else if (state_.saved_edit.avatar_image) {
        // Without a photo in the composition, a set avatar_image comes from choose_preset().
        show_preset(int(state_.saved_edit.avatar.value_or(1)));
    }
}

void ProfileEditor::show_cut() {
    if (preview_) {
        preview_->setProperty(PORTRAIT_TAG, QString());
        preview_->set_picture(QPixmap::fromImage(state_.edit_composition.portrait));
    }
    if (recrop_button_)
        recrop_button_->show();
    // The pending edit must already be updated here, since the marks are worked out from it.
    mark_presets();
}

void ProfileEditor::show_preset(int number) {
    if (preview_) {
        preview_->setProperty(PORTRAIT_TAG, QString());
        preview_->show_file(preset_file(number));
    }
    if (recrop_button_)
        recrop_button_->hide();
    mark_presets();
}

void ProfileEditor::choose_preset(int number) {
    // A photo still being opened or cut is now out of date, and its coroutine stops when it sees
    // the new number.
    ++choice_;
    state_.saved_edit.avatar = number;
    // Set to an empty string and not left unset: unset would make shown_preset() go by the saved
    // photo.
    state_.saved_edit.avatar_image = QString();
    state_.edit_composition = {};
    show_preset(number);
    ui_.tell(QString());
}

void ProfileEditor::upload() {
    if (gallery_) {
        // The gallery answers later; the path is used only if no other choice was made and the
        // same card is still showing.
        const int choice = choice_;
        gallery_->pick(card_, [this, choice](const QString& path) {
            if (choice == choice_ && on_screen(card_))
                open_file(path);
        });
        return;
    }
    if (!card_)
        return;
    // The dialog is a child of the card, so a rebuilt page needs a new one. On the same card it is
    // reused and opens where the user left it.
    if (!dialog_ || dialog_->parentWidget() != card_) {
        dialog_ = new QFileDialog(card_);
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setNameFilter(QStringLiteral("图片 (*.jpg *.jpeg *.png)"));
        // Where a user keeps photos, on every desktop; not the folder the
        // app happened to be started from.
        const QString pictures = main_.env().os->pictures_dir();
        dialog_->setDirectory(QDir(pictures).exists() ? pictures : QDir::homePath());
        connect(dialog_, &QFileDialog::fileSelected, this, [this](const QString& path) {
            // A name typed into the dialog leaves its completion list open.
            for (auto* completer : dialog_->findChildren<QCompleter*>())
                completer->popup()->hide();
            if (on_screen(card_))
                open_file(path);
        });
    }
    dialog_->open();
}

QCoro::Task<> ProfileEditor::open_file(QString path) {
    // Opening a file is not a choice yet, so the counter is only remembered, not raised.
    const int choice = choice_;
    QPointer<ProfileEditor> self = this;
    // The future is made before the co_await: g++ 12 destroys a lambda made
    // inside a co_await expression twice.
    QFuture<Imported> opening = off_thread<Imported>([path] { return import_photo(path); });
    const Imported imported = co_await opening;
    // The user may have picked a preset, left the page or opened the crop page while the photo
    // loaded.
    if (!self || choice != choice_ || !on_screen(card_))
        co_return;
    const QString& error = imported.opened.error;
    // Import errors are reported the same way as failed requests; a default Response stands for
    // success.
    if (main_.failed(error.isEmpty() ? Response{} : Responses::error(error, 0)))
        co_return;
    ui_.tell(QString());
    // The empty rectangle starts a new photo with the whole picture.
    open_crop(imported.opened.image, QRect(), apply_step(), imported.preview);
}

QCoro::Task<> ProfileEditor::apply_crop(QImage photo, QRect square) {
    // Each cut raises the counter, so the latest wins: if cut 5 finishes after cut 6 has started,
    // its result is dropped.
    const int choice = ++choice_;
    // A portrait download still on its way must not replace what comes.
    if (preview_)
        preview_->setProperty(PORTRAIT_TAG, QString());
    QPointer<ProfileEditor> self = this;
    QFuture<Cut> cutting = off_thread<Cut>([photo, square] { return cut_portrait(photo, square); });
    const Cut cut = co_await cutting;
    // Unlike open_file() this does not ask whether the page is showing: the cut is stored anyway,
    // and show_cut() skips widgets that are gone.
    if (!self || choice != choice_)
        co_return;
    take_cut(photo, square, cut.portrait, cut.png);
}

void ProfileEditor::take_cut(const QImage& photo, const QRect& square, const QImage& portrait,
                             const QByteArray& png) {
    // The photo and square let recrop() start from the same frame; the portrait and PNG let
    // restore_choice() work without cutting again.
    state_.edit_composition = Composition{photo, square, portrait, png};
    state_.saved_edit.avatar_image = base64(png);
    show_cut();
}

QCoro::Task<> ProfileEditor::recrop() {
    const Composition& composition = state_.edit_composition;
    QImage photo = composition.source;
    // Nothing was framed in this pass, so the saved portrait is looked up by its hash among the
    // pictures already loaded.
    if (photo.isNull()) {
        const QJsonObject me = main_.me();
        const QString hash = me.value(u"avatar_hash"_qs).toString();
        for (const auto& [key, picture] : main_.net()->portrait_cache)
            if (key == hash)
                photo = picture.toImage().convertToFormat(QImage::Format_RGBA8888);
        // Not loaded yet: the portrait is requested for the preview and the user is asked to try
        // again, as framing does not resume by itself.
        if (photo.isNull()) {
            if (preview_)
                ui_.portrait_for(preview_, me);
            ui_.tell(QStringLiteral("头像加载中，请稍后再试"));
            co_return;
        }
    }
    ui_.tell(QString());
    // For a portrait from the cache the composition is still empty, so its region is too and
    // framing starts from the whole picture.
    co_await frame(photo, composition.region);
}

QCoro::Task<> ProfileEditor::frame(QImage photo, QRect previous) {
    const int choice = choice_;
    QPointer<ProfileEditor> self = this;
    // Reducing a large photo takes time, so it is done off the GUI thread before the crop page
    // opens.
    QFuture<QImage> reducing = off_thread<QImage>([photo] { return AvatarCrop::reduced(photo); });
    const QImage preview = co_await reducing;
    if (!self || choice != choice_ || !on_screen(card_))
        co_return;
    open_crop(photo, previous, apply_step(), preview);
}

CropPage::Apply ProfileEditor::apply_step() {
    // The crop page keeps this callback, so it holds the editor weakly and does nothing once the
    // editor is gone.
    return [self = QPointer<ProfileEditor>(this)](const QImage& photo, const QRect& square) {
        if (self)
            self->apply_crop(photo, square);
    };
}

void ProfileEditor::set_card_busy(QWidget* card, bool busy) {
    // The file dialog is a child of the card, so its buttons turn up in this search too and must
    // be left alone.
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (!in_file_dialog(button))
            button->setEnabled(!busy);
}

QCoro::Task<> ProfileEditor::save_profile(QPointer<QWidget> card, QPointer<QLineEdit> nickname,
                                          bool onboarding) {
    Controller& m = main_;
    // The read-only field doubles as the sign that a save is running, which stops a second one.
    if (!card || !nickname || nickname->isReadOnly())
        co_return;
    nickname->setReadOnly(true);
    set_card_busy(card, true);
    state_.saved_edit.nickname = nickname->text().trimmed();
    QPointer<ProfileEditor> self = this;
    const Result<Protocol::Nothing> answer = co_await m.net()->post(state_.saved_edit);
    if (!self)
        co_return;
    if (answer.failed()) {
        // The form is unlocked and the error shown only if it is still on screen. state_ keeps the
        // choice in either case, so the user can try again.
        if (card && nickname && on_screen(card)) {
            nickname->setReadOnly(false);
            set_card_busy(card, false);
            m.failed(answer);
        }
        co_return;
    }
    // The profile is refreshed before the pending edit is dropped; otherwise a rebuild in between
    // would show the old picture.
    co_await m.sync();
    if (!self)
        co_return;
    // The pass ends with the save: the next visit starts from the saved profile.
    new_pass();
    // If the user has moved to another view during the requests, they are not pulled away from it.
    if (on_screen(card))
        m.go(onboarding ? Views::HOME : Views::PROFILE);
}
