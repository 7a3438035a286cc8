package android.app;

import zorvik.standin.Phone;

public class NotificationManager {
    public static final int IMPORTANCE_DEFAULT = 3;

    NotificationManager() {}

    public void notify(String tag, int id, Notification notification) {
        Phone.record("notify " + tag + " " + id + " " + notification);
    }

    public void cancel(String tag, int id) {
        Phone.record("cancel " + tag + " " + id);
    }

    public void cancelAll() {
        Phone.record("cancelAll");
    }

    public boolean areNotificationsEnabled() {
        return Phone.allowed;
    }

    public void createNotificationChannel(NotificationChannel channel) {
        Phone.record("channel " + channel);
    }
}
