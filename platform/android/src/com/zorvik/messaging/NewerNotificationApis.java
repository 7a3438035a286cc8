package com.zorvik.messaging;

import android.app.Notification;
import android.app.NotificationChannel;
import android.app.NotificationManager;
import android.content.Context;

/** The notification calls of API 24 and 26; callers check SDK_INT first. */
final class NewerNotificationApis {
    private NewerNotificationApis() {}

    static boolean enabled(NotificationManager manager) {
        return manager.areNotificationsEnabled();
    }

    static void createChannel(NotificationManager manager, String id, String name) {
        manager.createNotificationChannel(
            new NotificationChannel(id, name, NotificationManager.IMPORTANCE_DEFAULT));
    }

    static Notification.Builder builder(Context context, String channel) {
        return new Notification.Builder(context, channel);
    }
}
