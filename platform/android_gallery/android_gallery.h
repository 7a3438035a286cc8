#pragma once

#include "core/android_activity.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The Android system photo picker. A pick hops to the activity's UI thread to
// launch the request there and comes back to the app's thread, at the end of
// a frame, with the picked image's content address.
class AndroidGallery : public QObject {
    Q_OBJECT
public:
    AndroidGallery(AndroidActivity& activity, int sdk_int, QObject* parent = nullptr);
    ~AndroidGallery() override;

    // `on_selected` runs once, on the app's thread, only when an image was
    // picked and `receiver` still exists. A pick while one runs is ignored.
    void pick(QObject* receiver, std::function<void(const QString&)> on_selected);
    bool picking() const { return bool(selected_); }

private:
    void launch_request();
    void on_activity_result(const AndroidActivity::Result& result);
    void finish(const QString& path);

    AndroidActivity& activity_;
    const int sdk_int_;
    std::function<void(const QString&)> selected_;
    QPointer<QObject> receiver_;
    int launcher_ = 0; // touched on the activity's thread only
};
