#include "android_gallery.h"

#include <QSemaphore>

namespace {

const QString PICK_IMAGES = QStringLiteral("android.provider.action.PICK_IMAGES");
const QString PICK = QStringLiteral("android.intent.action.PICK");
const QString GET_CONTENT = QStringLiteral("android.intent.action.GET_CONTENT");
const QString KEY = QStringLiteral("zorvik.avatar");

} // namespace

AndroidGallery::AndroidGallery(AndroidActivity& activity, int sdk_int, QObject* parent)
    : QObject(parent), activity_(activity), sdk_int_(sdk_int) {}

// Work queued on the activity's thread runs in order, so once this hop is
// through, no launch of ours is pending and the registry holds no callback
// that could reach a destroyed gallery.
AndroidGallery::~AndroidGallery() {
    QSemaphore done;
    activity_.run_on_ui_thread([this, &done] {
        if (launcher_ != 0)
            activity_.unregister(std::exchange(launcher_, 0));
        done.release();
    });
    done.acquire();
}

void AndroidGallery::pick(QObject* receiver, std::function<void(const QString&)> on_selected) {
    if (picking() || !on_selected)
        return;
    selected_ = std::move(on_selected);
    receiver_ = receiver;
    activity_.run_on_ui_thread([this] { launch_request(); });
}

void AndroidGallery::launch_request() {
    AndroidActivity::Intent intent{sdk_int_ >= 33 ? PICK_IMAGES : PICK, QStringLiteral("image/*")};
    if (sdk_int_ < 33 && !activity_.resolves(intent))
        intent.action = GET_CONTENT;
    launcher_ = activity_.register_for_result(
        KEY, [this](const AndroidActivity::Result& result) { on_activity_result(result); });
    // A picker that cannot start would otherwise keep the pick open for good
    // and block every later "上传头像"; it ends like a cancelled pick.
    if (launcher_ == 0 || !activity_.launch(launcher_, intent))
        on_activity_result({});
}

void AndroidGallery::on_activity_result(const AndroidActivity::Result& result) {
    const QString path = result.code == AndroidActivity::RESULT_OK ? result.data : QString();
    if (launcher_ != 0)
        activity_.unregister(launcher_);
    launcher_ = 0;
    QMetaObject::invokeMethod(
        this, [this, path] { finish(path); }, Qt::QueuedConnection);
}

void AndroidGallery::finish(const QString& path) {
    const auto receive = std::exchange(selected_, nullptr);
    const QPointer<QObject> receiver = std::exchange(receiver_, nullptr);
    if (!path.isEmpty() && receiver && receive)
        receive(path);
}
