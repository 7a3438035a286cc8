package android.app;
public class NotificationManager {
    public static final int IMPORTANCE_DEFAULT = 3;
    public boolean areNotificationsEnabled() { throw new RuntimeException("stub"); }
    public void createNotificationChannel(NotificationChannel channel) { throw new RuntimeException("stub"); }
}
