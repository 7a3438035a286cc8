#pragma once

#include "core/protocol/account.h"
#include "main/account/crop_page.h"
#include "main/flow.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QRect>

#include <QCoroTask>

class AndroidGallery;
class QFileDialog;
class QLineEdit;
class QPushButton;
class RoundedPicture;

// The profile editor: the nickname and avatar being edited, the onboarding
// of a new account, and the crop view that an imported photo opens.
class ProfileEditor : public Flow {
    Q_OBJECT
public:
    explicit ProfileEditor(Controller& main);
    ~ProfileEditor() override;

    // A step forward into the editor starts a new editing pass.
    void new_pass();
    void edit_page();

    virtual bool crop_open() const { return crop_->is_open(); }
    virtual void close_crop() { crop_->close(); }
    // The crop view never outlives a render.
    void view_changed(const QString&) override { close_crop(); }
    void open_crop(const QImage& source, const QRect& previous, CropPage::Apply apply,
                   const QImage& preview = {});
    CropPage& crop_page() { return *crop_; }
    // The back step of an open crop view: it closes.
    bool crop_back();
    // Leaving the onboarding editor asks whether to return to signing in.
    bool back() override;
    void signed_out() override { new_pass(); }
    // A new visit to the editor starts from the saved profile.
    void going(const QString& target, bool changed, bool remember) override;

    // A file from the file dialog or the photo picker: imported off the UI
    // thread, then framed in the crop view.
    QCoro::Task<> open_file(QString path);
    // Cuts the portrait from the confirmed square (off the UI thread) and
    // makes it the draft's picture.
    QCoro::Task<> apply_crop(QImage photo, QRect square);
    QCoro::Task<> save_profile(QPointer<QWidget> card, QPointer<QLineEdit> nickname,
                               bool onboarding);

    // The photo being framed and the portrait last cut from it.
    struct Composition {
        QImage source;
        QRect region;
        QImage portrait;
        QByteArray png;
        bool operator==(const Composition&) const = default;
    };
    struct State {
        // The draft body of the "profile" request.
        Protocol::Profile saved_edit;
        Composition edit_composition;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }
    // The system photo picker; only on Android.
    AndroidGallery* gallery() const { return gallery_; }
    QFileDialog* file_dialog() const;

    static constexpr int NICKNAME_LIMIT = 16;

private:
    void top_row(QWidget* card, const QJsonObject& me);
    void preset_grid(QWidget* card);
    void restore_choice();
    void upload();
    QCoro::Task<> recrop();
    // Frames `photo` in the crop view, its drawn copy made off the UI thread.
    QCoro::Task<> frame(QImage photo, QRect previous);
    void choose_preset(int number);
    void show_preset(int number);
    void take_cut(const QImage& photo, const QRect& square, const QImage& portrait,
                  const QByteArray& png);
    void show_cut();
    int shown_preset() const;
    void mark_presets();
    bool on_screen(const QWidget* control) const;
    // What "完成" does: cut the portrait from the chosen square.
    CropPage::Apply apply_step();
    void set_card_busy(QWidget* card, bool busy);

    State state_;
    // Moves on with every avatar choice and every new pass, so that a photo
    // still being opened or cut for an older choice is dropped.
    int choice_ = 0;
    CropPage* crop_;
    AndroidGallery* gallery_ = nullptr;
    QPointer<QWidget> card_;
    QPointer<RoundedPicture> preview_;
    QPointer<QPushButton> recrop_button_;
    QList<QPointer<QPushButton>> presets_;
    QPointer<QFileDialog> dialog_;
};
