/*
 * Runs the profile editor of a whole app against a test server: choosing a photo, framing it,
 * keeping the result as a draft and posting it. A test builds its own App, which is signed in by
 * hand and lands on the editor; the test then presses buttons by their captions and reads the
 * draft, the crop control and the server's log. A desktop hands over photos through a Qt file
 * dialog and a phone through a simulated Android activity, and both lead to the crop page. Photos
 * and answers arrive after the press that asks for them, so such steps are awaited with QTRY
 * checks.
 */
#include "android_gallery/android_gallery.h"
#include "avatar_crop/avatar_crop.h"
#include "core/desktop_os.h"
#include "core/sha256.h"
#include "main/account/crop_page.h"
#include "main/account/profile_editor.h"
#include "main/catalog_check.h"
#include "main/main.h"
#include "network/network.h"
#include "support/app_screen.h"
#include "support/json_text.h"
#include "support/server_test.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "ui/color_rect.h"
#include "ui/qt_translations.h"
#include "ui/rounded_picture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using test::json;
using test::q;

namespace {

// A desktop that may say it is Windows, with a pictures folder of its own.
struct Desktop : DesktopOs {
    // Read at each call of name(), so a test can still change it after the app has been built.
    bool windows = false;
    QString pictures;
    QString name() const override { return windows ? u"Windows"_qs : DesktopOs::name(); }
    QString pictures_dir() const override { return pictures; }
};

// A base of its own, listed first in App: bases are built in the order they are listed and
// destroyed in reverse. The desktop therefore exists before TestApp receives its address and
// outlives the app that uses it.
struct Devices {
    Desktop desktop;
};

// A signed-in app on the profile editor, on a phone or a desktop, pointed at
// the test server.
struct App : Devices, test::DeploymentFolder, test::TestApp<>, test::OnScreen<App> {
    // DeploymentFolder has to come before TestApp in the list of bases, because its folder path is
    // an argument to TestApp. For a phone no desktop is passed, and tests reach the device through
    // `phone`.
    explicit App(TestServer& server, bool mobile = false,
                 const QByteArray& me = q("{'id':1,'nickname':'小安','avatar':2,'avatar_hash':''}"))
        : DeploymentFolder(server), TestApp(folder.path(), {}, mobile ? nullptr : &desktop) {
        main->start();
        // Waits for the catalog check that start() sets off, so that it is not still running while
        // state and view are set by hand.
        QTRY_VERIFY(!main->flows().catalog->checking_catalog);
        // Token and user are put in place directly, without a login request. This comes before
        // go(), so that the editor opens with a signed-in user.
        main->net()->token = QStringLiteral("signed-in");
        main->set_state(QJsonObject{{u"me"_qs, json(me)}, {u"room"_qs, QJsonObject()}});
        main->go(u"edit"_qs);
        main->shell().show();
    }
    ProfileEditor& editor() { return *main->flows().editor; }
    CropPage& crop() { return editor().crop_page(); }
    // `avatar_image` has three states here: missing while no picture was touched, empty after a
    // preset replaced one, and otherwise a PNG in base64. Tests compare the whole object to tell
    // the first two apart.
    QJsonObject draft() { return editor().state().saved_edit.to_json(); }
    QLineEdit* nickname() const { return field(u"你的昵称"_qs); }
    // Looked up afresh on each call, so it belongs to the page shown now. Null when that page has
    // no such picture.
    RoundedPicture* preview() {
        for (auto* picture : main->shell().page->findChildren<RoundedPicture*>())
            if (picture->accessibleName() == u"头像预览")
                return picture;
        return nullptr;
    }
    // Searches the shell and not its page, since the crop page stands in the shell's place. The
    // list is empty when no crop page exists.
    QStringList crop_texts() {
        QStringList texts;
        if (QWidget* page = main->shell().findChild<QWidget*>(u"crop_page"_qs))
            for (auto* label : page->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }
    // Picks `path` in the desktop's file dialog.
    void choose_file(const QString& path) {
        QVERIFY(press(u"上传头像"_qs));
        QFileDialog* dialog = editor().file_dialog();
        QVERIFY(dialog);
        // The dialog is closed and its signal sent by hand, which stands in for a user's choice
        // without depending on how the dialog lists files.
        dialog->close();
        emit dialog->fileSelected(path);
    }
    void frame_photo(const QString& path) {
        choose_file(path);
        // Opening is awaited because the photo is read only after it has been chosen.
        QTRY_VERIFY(editor().crop_open());
        QVERIFY(press(u"完成"_qs));
        // The portrait reaches the draft some time after the button is pressed, so the wait is for
        // the draft and not for the page to close.
        QTRY_VERIFY(!draft().value(u"avatar_image"_qs).toString().isEmpty());
    }
};

// An asymmetric picture, so that a turned or mirrored cut would show.
QImage sample(QSize size) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(QColor(30, 90, 200));
    QPainter painter(&image);
    // For 600 × 400 the red block covers x 0 to 199 and y 0 to 199, and the yellow stripe x 300 to
    // 599 and y 200 to 219; the rest is blue.
    painter.fillRect(QRect(0, 0, size.width() / 3, size.height() / 2), QColor(240, 60, 40));
    painter.fillRect(QRect(size.width() / 2, size.height() / 2, size.width() / 2, 20), Qt::yellow);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file is closed, and so fully written, when `file` goes out of scope, before the caller uses
// the path. An existing file of that name is replaced.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

} // namespace

class ProfileEditorTest : public test::ServerTest {
    Q_OBJECT

    QTemporaryDir files;
    // Written anew on each call. The squares expected below follow from its size of 600 × 400.
    QString photo_path() { return write_file(files, u"photo.png"_qs, png_of(sample({600, 400}))); }

private slots:
    void the_crop_page_takes_the_shells_place_data() {
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("done_focused");
        QTest::newRow("desktop") << false << u"拖动照片，滚轮缩放"_qs << true;
        QTest::newRow("phone") << true << u"拖动照片，双指缩放"_qs << false;
    }
    void the_crop_page_takes_the_shells_place() {
        QFETCH(bool, mobile);
        QFETCH(QString, hint);
        QFETCH(bool, done_focused);
        App app(*server, mobile);
        // An empty rectangle means there is no earlier square to start from; the empty last
        // argument means nobody waits for the result.
        app.editor().open_crop(sample({900, 600}), QRect(), {});
        QVERIFY(app.editor().crop_open());
        QVERIFY(!app.main->shell().shell_layout->isVisible());
        QCOMPARE(app.main->shell().shell_background->color(), CropPage::BACKGROUND);
        QVERIFY(app.crop_texts().contains(u"裁剪头像"_qs));
        QVERIFY(app.crop_texts().contains(hint));
        QVERIFY(app.button(u"取消"_qs) && app.button(u"还原"_qs));
        QPushButton* done = app.button(u"完成"_qs);
        QVERIFY(done->width() >= 64 && done->height() >= 44);
        // The window is never active offscreen: the focus it would give.
        QCOMPARE(app.main->shell().window()->focusWidget() == done, done_focused);
        // The slider counts in hundredths of the zoom: 100 is the whole frame's fit and 600 a
        // sixfold enlargement.
        QSlider* slider = app.crop().slider();
        QCOMPARE(slider->accessibleName(), u"头像缩放"_qs);
        QCOMPARE(slider->minimum(), 100);
        QCOMPARE(slider->maximum(), 600);
        QCOMPARE(slider->value(), 100);
        // A second opening while one is open changes nothing.
        AvatarCrop* canvas = app.crop().canvas();
        // An unchanged canvas pointer shows that the open page was neither replaced nor given the
        // small picture.
        app.editor().open_crop(sample({10, 10}), QRect(), {});
        QCOMPARE(app.crop().canvas(), canvas);
    }

    void every_way_out_closes_the_crop_page_and_only_done_applies_data() {
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("applied");
        // The `way` column holds either a button's caption or one of the names that the test turns
        // into a call or a key. Only 完成 expects the callback to run.
        QTest::newRow("取消") << false << u"取消"_qs << true << 0;
        QTest::newRow("完成") << false << u"完成"_qs << true << 1;
        QTest::newRow("a render") << false << u"render"_qs << true << 0;
        QTest::newRow("the header's back step") << false << u"go_back"_qs << true << 0;
        QTest::newRow("the phone's back key") << true << u"back key"_qs << true << 0;
        QTest::newRow("escape on a desktop") << false << u"escape"_qs << true << 0;
        // The one row that leaves the page open: on a phone the back key is the way out, not
        // Escape.
        QTest::newRow("escape on a phone") << true << u"escape"_qs << false << 0;
    }
    void every_way_out_closes_the_crop_page_and_only_done_applies() {
        QFETCH(bool, mobile);
        QFETCH(QString, way);
        QFETCH(bool, closes);
        QFETCH(int, applied);
        App app(*server, mobile);
        // Counts the runs of the callback, so being called twice would fail as well as not being
        // called.
        int calls = 0;
        app.editor().open_crop(sample({300, 200}), QRect(),
                               [&](const QImage&, const QRect&) { ++calls; });
        // A way that is not one of the four names is taken as a caption and pressed. Escape goes
        // to the focused widget, or to the 完成 button when nothing has the focus.
        if (way == u"render")
            app.main->render();
        else if (way == u"go_back")
            app.main->go_back();
        else if (way == u"back key")
            app.phone.press_back();
        else if (way == u"escape")
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : app.button(u"完成"_qs),
                            Qt::Key_Escape);
        else
            QVERIFY(app.press(way));
        QCOMPARE(app.editor().crop_open(), !closes);
        QCOMPARE(calls, applied);
        // The back step is used up by the crop page: the app stays on the editor and does not go
        // on to the view before it.
        QCOMPARE(app.main->view(), u"edit"_qs);
        if (closes) {
            QVERIFY(app.main->shell().shell_layout->isVisible());
            QCOMPARE(app.main->shell().shell_background->color(), Ui::PAPER);
            // The page may be gone already or just hidden; both count as closed.
            QVERIFY(!app.main->shell().findChild<QWidget*>(u"crop_page"_qs) ||
                    !app.main->shell().findChild<QWidget*>(u"crop_page"_qs)->isVisible());
        }
    }

    void done_hands_back_the_photo_and_the_square_in_the_frame_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("previous");
        QTest::addColumn<QRect>("selected");
        // Without an earlier square the largest centred one is taken. For 600 × 800 its side is
        // 600 and its top (800 - 600) / 2 = 100; for 900 × 300 its side is 300 and its left edge
        // (900 - 300) / 2 = 300.
        QTest::newRow("untouched portrait photo")
            << QSize(600, 800) << QRect() << QRect(0, 100, 600, 600);
        QTest::newRow("untouched landscape photo")
            << QSize(900, 300) << QRect() << QRect(300, 0, 300, 300);
        // An earlier square is used as it is, neither enlarged nor centred.
        QTest::newRow("from the last confirmed square")
            << QSize(600, 800) << QRect(50, 50, 100, 100) << QRect(50, 50, 100, 100);
    }
    void done_hands_back_the_photo_and_the_square_in_the_frame() {
        QFETCH(QSize, size);
        QFETCH(QRect, previous);
        QFETCH(QRect, selected);
        App app(*server);
        const QImage photo = sample(size);
        QImage given;
        QRect square;
        app.editor().open_crop(photo, previous, [&](const QImage& source, const QRect& chosen) {
            given = source;
            square = chosen;
        });
        QVERIFY(app.press(u"完成"_qs));
        QCOMPARE(square, selected);
        // The callback receives the whole photo and not the cut, which leaves the caller able to
        // frame it again.
        QCOMPARE(given, photo);
    }

    void the_slider_and_the_control_follow_each_other() {
        App app(*server);
        // A photo this small has a lower limit: its slider ends at 400, while the one of 900 × 600
        // goes up to 600.
        app.editor().open_crop(sample({4, 4}), QRect(), {});
        AvatarCrop* canvas = app.crop().canvas();
        QSlider* slider = app.crop().slider();
        QCOMPARE(slider->maximum(), 400);

        slider->setValue(250);
        QCOMPARE(canvas->zoom(), 2.5);
        // The control's zoom sets the slider without the slider zooming back.
        const QPointF middle = canvas->frame().center();
        // 3.337 is 333.7 hundredths, which the slider rounds to 334. If the slider then set the
        // zoom in turn, it would become 3.34, and the comparison with 3.337 would fail.
        canvas->transform_photo(3.337, middle, middle);
        QCOMPARE(slider->value(), 334);
        QCOMPARE(canvas->zoom(), 3.337);
        // Asks for more than the limit of 4, so the zoom stops there and the slider stands at its
        // end.
        canvas->transform_photo(9, middle, middle);
        QCOMPARE(slider->value(), 400);

        // Resetting brings back the zoom and the position: (2, 2) is the middle of a 4 × 4 photo.
        QVERIFY(app.press(u"还原"_qs));
        QCOMPARE(canvas->zoom(), 1.0);
        QCOMPARE(slider->value(), 100);
        QCOMPARE(canvas->center(), QPointF(2, 2));
    }

    void a_refused_photo_shows_its_error_and_keeps_the_draft() {
        App app(*server);
        const QJsonObject before = app.draft();
        // The name ends in .png and passes the dialog's filter, but the content is plain text, so
        // the refusal has to come from reading the file.
        app.choose_file(write_file(files, u"notes.png"_qs, "just some text, not a picture"));
        QFileDialog* dialog = app.editor().file_dialog();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->nameFilters(), QStringList{u"图片 (*.jpg *.jpeg *.png)"_qs});
        QTRY_COMPARE(app.main->shell().status_text(), u"请选择 JPG 或 PNG 图片"_qs);
        QVERIFY(!app.editor().crop_open());
        // The draft is compared as a whole: the refused photo must not leave an empty picture or
        // any other trace in it.
        QCOMPARE(app.draft(), before);
    }

    void the_file_dialog_opens_in_the_pictures_folder_on_every_desktop_data() {
        QTest::addColumn<bool>("windows");
        QTest::newRow("Windows") << true;
        QTest::newRow("another desktop") << false;
    }
    void the_file_dialog_opens_in_the_pictures_folder_on_every_desktop() {
        QFETCH(bool, windows);
        // A folder no dialog has visited before.
        QTemporaryDir pictures;
        App app(*server);
        // Set after the app was built but before the press, which works because the overrides read
        // these fields each time they are called.
        app.desktop.windows = windows;
        app.desktop.pictures = pictures.path();
        QVERIFY(app.press(u"上传头像"_qs));
        QFileDialog* dialog = app.editor().file_dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->directory(), QDir(pictures.path()));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        dialog->close();
    }

    // Qt's own dialog speaks the app's language, and a name typed into it
    // leaves no completion list over the crop page.
    void the_file_dialog_is_in_chinese_and_leaves_nothing_open_after_a_choice() {
        // Installed before the dialog is made, so that its captions are looked up in the
        // translation.
        QVERIFY(install_qt_translations());
        QTemporaryDir pictures;
        const QString photo = write_file(pictures, u"photo.png"_qs, png_of(sample({600, 400})));
        // A second name that begins with "pho", so that the completion has more than one file to
        // offer.
        write_file(pictures, u"photo-old.png"_qs, png_of(sample({60, 40})));
        App app(*server);
        app.desktop.pictures = pictures.path();
        QVERIFY(app.press(u"上传头像"_qs));
        QFileDialog* dialog = app.editor().file_dialog();
        QVERIFY(dialog && dialog->isVisible());
        QStringList texts;
        for (auto* button : dialog->findChildren<QPushButton*>())
            texts << button->text();
        for (auto* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(u"打开(&O)"_qs) && texts.contains(u"取消"_qs),
                 qPrintable(texts.join(u'|')));
        // Finding the Chinese captions is not enough, since some English ones could remain beside
        // them.
        QVERIFY2(!texts.contains(u"&Open"_qs) && !texts.contains(u"Look in:"_qs),
                 qPrintable(texts.join(u'|')));

        // The name field is recognised as the visible one with a completer, because Qt's dialog
        // may hold other line edits.
        QLineEdit* name = nullptr;
        for (auto* field : dialog->findChildren<QLineEdit*>())
            if (field->isVisible() && field->completer())
                name = field;
        QVERIFY(name);
        // Typing and the completion list depend on the focus, which needs an active window.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        QTest::keyClicks(name, u"pho"_qs);
        QAbstractItemView* list = name->completer()->popup();
        // The folder is read in the background: the list comes once it is.
        QTRY_VERIFY(name->completer()->completionCount() > 0);
        // Opens the list explicitly, so that the test really starts from an open one and does not
        // depend on when Qt would show it.
        name->completer()->complete();
        QVERIFY(list->isVisible());
        // Completes "pho" to photo.png while the list is open; Return then chooses the file.
        QTest::keyClicks(name, u"to.png"_qs);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(app.editor().crop_open());
        QVERIFY(!list->isVisible());
    }

    void a_framed_photo_becomes_the_portrait_and_survives_a_tab_switch() {
        App app(*server);
        QVERIFY(!app.button(u"重新裁剪"_qs));
        app.choose_file(photo_path());
        QTRY_VERIFY(app.editor().crop_open());
        // Framed to the right-hand end of the photo, then confirmed.
        AvatarCrop* canvas = app.crop().canvas();
        const QPointF middle = canvas->frame().center();
        // At zoom 1 the frame covers a square of 400 px, at zoom 2 one of 200 px. The drag of 500
        // px goes past the edge and is held there, so the left side ends at 600 - 200 = 400 while
        // the top stays at (400 - 200) / 2 = 100.
        canvas->transform_photo(2, middle, middle - QPointF(500, 0));
        const QRect square = canvas->selection();
        QCOMPARE(square, QRect(400, 100, 200, 200));
        QVERIFY(app.press(u"完成"_qs));
        QTRY_VERIFY(app.draft().contains(u"avatar_image"_qs));

        // Decoded from the draft's text, so the check covers the bytes that would be sent and not
        // just the picture on screen.
        const QImage portrait = QImage::fromData(
            QByteArray::fromBase64(app.draft().value(u"avatar_image"_qs).toString().toLatin1()),
            "PNG");
        // The 200 px square is scaled to 256 px. Portrait pixel (128, 20) therefore lies near
        // (500, 115) in the photo, above the yellow stripe and in the blue.
        QCOMPARE(portrait.size(), QSize(256, 256));
        // The cut is of the blue right-hand side with the yellow stripe, upright.
        QCOMPARE(QColor(portrait.pixel(128, 20)), QColor(30, 90, 200));
        // The preset's number stays in the draft beside the portrait.
        QCOMPARE(app.draft().value(u"avatar"_qs).toInt(), 2);
        QVERIFY(app.button(u"重新裁剪"_qs));
        // The hash is empty because this picture comes from the draft and not from the server.
        QCOMPARE(app.preview()->property("portrait_hash").toString(), QString());
        QCOMPARE(app.preview()->picture().size(), QSize(256, 256));

        test::wait_for(app.main->switch_tab(u"home"_qs));
        test::wait_for(app.main->switch_tab(u"profile"_qs));
        QCOMPARE(app.main->view(), u"edit"_qs);
        // Both sides are converted to one format, since a picture that has been through a pixmap
        // may be stored differently with the same colours.
        QCOMPARE(app.preview()->picture().toImage().convertToFormat(QImage::Format_RGBA8888),
                 portrait.convertToFormat(QImage::Format_RGBA8888));
        QVERIFY(app.press(u"重新裁剪"_qs));
        QTRY_VERIFY(app.editor().crop_open());
        // Framing again starts from the original photo with the last confirmed square, not from
        // the 256 px portrait.
        QCOMPARE(app.crop().canvas()->selection(), square);

        // Entering the editor afresh starts a new pass.
        QVERIFY(app.press(u"取消"_qs));
        // Unlike the tab switch above, going to the profile and back drops the draft: only the
        // user's preset remains, and there is no photo left to frame.
        app.main->go(u"profile"_qs);
        app.main->go(u"edit"_qs);
        QCOMPARE(app.draft(), QJsonObject({{u"avatar"_qs, 2}}));
        QVERIFY(!app.button(u"重新裁剪"_qs));
    }

    void a_large_photo_is_drawn_reduced_and_framed_at_full_size() {
        App app(*server);
        app.choose_file(write_file(files, u"large.png"_qs, png_of(sample({3000, 2000}))));
        QTRY_VERIFY(app.editor().crop_open());
        // The canvas draws a copy reduced by 0.512, so 3000 × 2000 becomes 1536 × 1024. The
        // selection is still given in pixels of the full photo: side 2000, left edge (3000 - 2000)
        // / 2 = 500.
        QCOMPARE(app.crop().canvas()->preview_size(), QSize(1536, 1024));
        QCOMPARE(app.crop().canvas()->selection(), QRect(500, 0, 2000, 2000));
    }

    void a_preset_after_a_photo_drops_the_portrait() {
        App app(*server);
        app.frame_photo(photo_path());
        QVERIFY(app.press(u"头像 4"_qs));
        // The picture is present but empty. That differs from an untouched draft, which has no
        // such entry.
        QCOMPARE(app.draft(), QJsonObject({{u"avatar"_qs, 4}, {u"avatar_image"_qs, QString()}}));
        QVERIFY(!app.button(u"重新裁剪"_qs));
        QCOMPARE(app.preview()->source(), u":/platform/assets/avatars/avatar_04.webp"_qs);
        // Uploading after the preset keeps the preset's number with the new picture.
        app.frame_photo(photo_path());
        QCOMPARE(app.draft().value(u"avatar"_qs).toInt(), 4);
        QVERIFY(!app.draft().value(u"avatar_image"_qs).toString().isEmpty());
    }

    void recropping_a_portrait_still_on_its_way_asks_to_wait() {
        const QByteArray portrait = png_of(sample({256, 256}));
        // The portrait's address ends in the hash of its bytes, so the hash in the user's data and
        // the one in the route have to be the same.
        const QString hash = Sha256::of(portrait);
        // The delay of 400 ms keeps the portrait on its way while the first press happens.
        server->on("GET", "/api/avatars/1/" + hash.toLatin1(),
                   Answer{.body = portrait, .delay_ms = 400});
        App app(*server, false,
                q("{'id':1,'nickname':'小安','avatar':2,'avatar_hash':'") + hash.toLatin1() +
                    "\"}");
        QVERIFY(app.press(u"重新裁剪"_qs));
        QCOMPARE(app.main->shell().status_text(), u"头像加载中，请稍后再试"_qs);
        QVERIFY(!app.editor().crop_open());
        // The editor's own picture and the press share one download.
        QTRY_COMPARE(app.main->net()->portrait_cache.size(), 1);
        // One request in the log, though both the preview and the button needed the portrait.
        QCOMPARE(server->log_for("/api/avatars/1/" + hash.toLatin1()).size(), 1);
        QVERIFY(app.press(u"重新裁剪"_qs));
        QTRY_VERIFY(app.editor().crop_open());
        QCOMPARE(app.main->shell().status_text(), QString());
        // Only the portrait itself is at hand here, not the photo it was cut from, so the starting
        // square is the whole 256 × 256 picture.
        QCOMPARE(app.crop().canvas()->selection(), QRect(0, 0, 256, 256));
    }

    void saving_twice_quickly_sends_one_request_and_a_refusal_keeps_the_draft() {
        // The answer takes 300 ms, which leaves the first save open while the second is tried.
        server->on("POST", "/api/profile",
                   Answer{.status = 400,
                          .body = q("{'error':'昵称不能包含换行或控制字符'}"),
                          .delay_ms = 300});
        App app(*server);
        // The spaces are left out of what is sent, but after the refusal the field still shows the
        // name as it was typed.
        app.nickname()->setText(u"  新名字 "_qs);
        QVERIFY(app.press(u"保存资料"_qs));
        QVERIFY(app.nickname()->isReadOnly());
        QVERIFY(!app.button(u"保存资料"_qs)->isEnabled());
        QVERIFY(!app.button(u"头像 3"_qs)->isEnabled());
        // Called directly because the disabled button can no longer be pressed: save_profile()
        // itself has to turn away a second save.
        app.editor().save_profile(app.main->shell().page, app.nickname(), false);
        QTRY_COMPARE(app.main->shell().status_text(), u"昵称不能包含换行或控制字符"_qs);
        QCOMPARE(server->log_for("/api/profile").size(), 1);
        // Without a touched avatar only the preset and the nickname travel.
        QCOMPARE(json(server->log_for("/api/profile").value(0).body),
                 json(q("{'avatar':2,'nickname':'新名字'}")));
        // A refusal unlocks the form again, so the user can correct the name and resend it.
        QVERIFY(!app.nickname()->isReadOnly());
        QCOMPARE(app.nickname()->text(), u"  新名字 "_qs);
        QVERIFY(app.button(u"保存资料"_qs)->isEnabled());
        QVERIFY(app.button(u"上传头像"_qs)->isEnabled());
        QCOMPARE(app.main->view(), u"edit"_qs);
    }

    void leaving_while_the_save_waits_leaves_the_answer_unseen() {
        server->on(
            "POST", "/api/profile",
            Answer{.status = 400, .body = q("{'error':'昵称需为 1–16 个字'}"), .delay_ms = 300});
        App app(*server);
        // The field may be deleted together with its page when the view changes; the QPointer then
        // becomes null.
        QPointer<QLineEdit> field = app.nickname();
        QVERIFY(app.press(u"保存资料"_qs));
        app.main->go(u"profile"_qs);
        // Makes sure the request really went out; otherwise the silence afterwards would mean
        // nothing.
        QTRY_COMPARE(server->log_for("/api/profile").size(), 1);
        // Waits longer than the 300 ms delay, so the refusal has had time to arrive before its
        // absence is checked.
        test::expect_nothing_more_for(500);
        QCOMPARE(app.main->shell().status_text(), QString());
        QCOMPARE(app.main->view(), u"profile"_qs);
        // Either the page is gone or its field is still locked: the late answer has not touched
        // the form that was left.
        QVERIFY(!field || field->isReadOnly());
    }

    // A null gallery() marks a desktop, where the upload button opens a file dialog instead.
    void only_android_has_a_photo_picker() {
        App desktop(*server, false);
        QVERIFY(!desktop.editor().gallery());
        App phone(*server, true);
        QVERIFY(phone.editor().gallery());
    }

    void a_photo_picked_on_android_opens_the_crop_page_and_a_cancel_does_nothing() {
        App app(*server, true);
        SimulatedActivity& activity = app.phone.android_activity;
        // Set before the press, so that the picker has its answer ready when it is launched.
        activity.next_answer = AndroidActivity::Result{AndroidActivity::RESULT_OK, photo_path()};
        QVERIFY(app.press(u"上传头像"_qs));
        QTRY_VERIFY(app.editor().crop_open());
        // The centred square of a 600 × 400 photo: side 400, left edge (600 - 400) / 2 = 100.
        QCOMPARE(app.crop().canvas()->selection(), QRect(100, 0, 400, 400));
        QVERIFY(!app.editor().file_dialog());
        QVERIFY(app.press(u"取消"_qs));

        // A result other than RESULT_OK and without a path is how a cancelled choice looks.
        activity.next_answer = AndroidActivity::Result{0, QString()};
        QVERIFY(app.press(u"上传头像"_qs));
        // Waits for the picker to finish before checking that nothing opened, as a check made
        // right after the press would pass in any case.
        QTRY_VERIFY(!app.editor().gallery()->picking());
        test::expect_nothing_more_for(100);
        QVERIFY(!app.editor().crop_open());
        QCOMPARE(app.main->shell().status_text(), QString());

        // The picker is free again.
        activity.next_answer = AndroidActivity::Result{AndroidActivity::RESULT_OK, photo_path()};
        QVERIFY(app.press(u"上传头像"_qs));
        QTRY_VERIFY(app.editor().crop_open());
        // One launch for each press: the photo, the cancelled choice and the second photo.
        QCOMPARE(activity.calls().filter(u"launch"_qs).size(), 3);
    }

    void a_photo_picked_after_leaving_the_editor_is_dropped() {
        App app(*server, true);
        SimulatedActivity& activity = app.phone.android_activity;
        // No answer is prepared here, so the picker stays open until answer() is called below.
        QVERIFY(app.press(u"上传头像"_qs));
        // The launch has to be under way before the view changes, or there would be no choice left
        // to arrive late.
        QTRY_COMPARE(activity.calls().filter(u"launch"_qs).size(), 1);
        app.main->go(u"profile"_qs);
        activity.answer({AndroidActivity::RESULT_OK, photo_path()});
        QTRY_VERIFY(!app.editor().gallery()->picking());
        test::expect_nothing_more_for(100);
        // Lets background work on the photo come to its end before the page is checked.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!app.editor().crop_open());
        QCOMPARE(app.main->view(), u"profile"_qs);
    }
};

// The test class has Q_OBJECT and is declared in this source file, so its moc output is included
// after it here; without that the class would not link.
QTEST_MAIN(ProfileEditorTest)
#include "profile_editor_test.moc"
