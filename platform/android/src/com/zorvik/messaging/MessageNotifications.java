package com.zorvik.messaging;

import android.app.Activity;
import android.app.Notification;
import android.app.NotificationManager;
import android.app.PendingIntent;
import android.content.Context;
import android.content.Intent;
import android.content.pm.PackageManager;
import android.net.Uri;
import android.os.Build;

/**
 * The system notifications of friend messages. The app starts it with the
 * signed-in account, tells it which conversation is on screen, and hands it
 * the friend messages it sees arrive; a tapped notification brings the app
 * forward with the friend's chat, which the app takes once with takePeer.
 */
public final class MessageNotifications {
    static final String CHANNEL = "zorvik.messages";
    static final String CHANNEL_NAME = "好友消息";
    static final String TAG = "zorvik.chat";
    static final String EXTRA_PEER = "com.zorvik.messaging.PEER";
    static final String EXTRA_USER = "com.zorvik.messaging.USER";
    static final String POST_NOTIFICATIONS = "android.permission.POST_NOTIFICATIONS";
    static final String APP_NOTIFICATION_SETTINGS = "android.settings.APP_NOTIFICATION_SETTINGS";
    static final String EXTRA_APP_PACKAGE = "android.provider.extra.APP_PACKAGE";

    private static Context context;
    private static String endpoint = "";
    private static String ca = "";
    private static String token = "";
    private static long user;
    private static boolean running;
    private static long viewing = -1;

    private MessageNotifications() {}

    public static synchronized boolean allowed(Activity activity) {
        if (Build.VERSION.SDK_INT >= 33 &&
            activity.checkSelfPermission(POST_NOTIFICATIONS) != PackageManager.PERMISSION_GRANTED)
            return false;
        if (Build.VERSION.SDK_INT >= 24)
            return NewerNotificationApis.enabled(manager(activity));
        return true;
    }

    public static synchronized void start(Activity activity, String endpoint, String ca,
                                          String token, long user) {
        if (running && user == MessageNotifications.user &&
            endpoint.equals(MessageNotifications.endpoint) &&
            ca.equals(MessageNotifications.ca) && token.equals(MessageNotifications.token))
            return;
        context = activity.getApplicationContext();
        if (running && user != MessageNotifications.user)
            manager(context).cancelAll();
        MessageNotifications.endpoint = endpoint;
        MessageNotifications.ca = ca;
        MessageNotifications.token = token;
        MessageNotifications.user = user;
        if (Build.VERSION.SDK_INT >= 26)
            NewerNotificationApis.createChannel(manager(context), CHANNEL, CHANNEL_NAME);
        running = true;
    }

    public static synchronized void stop() {
        if (running && context != null)
            manager(context).cancelAll();
        running = false;
        token = "";
        viewing = -1;
    }

    public static synchronized void viewing(long peer) {
        viewing = peer;
        // The conversation on screen needs no notification of its own.
        if (running && peer > 0 && context != null)
            manager(context).cancel(TAG, (int) peer);
    }

    public static synchronized long takePeer(Activity activity, long user) {
        Intent intent = activity.getIntent();
        if (intent == null || !intent.hasExtra(EXTRA_PEER))
            return 0;
        long peer = intent.getLongExtra(EXTRA_PEER, 0);
        long owner = intent.getLongExtra(EXTRA_USER, 0);
        intent.removeExtra(EXTRA_PEER);
        intent.removeExtra(EXTRA_USER);
        return owner == user ? peer : 0;
    }

    public static void openSettings(Activity activity) {
        Intent intent;
        if (Build.VERSION.SDK_INT >= 26) {
            intent = new Intent(APP_NOTIFICATION_SETTINGS)
                         .putExtra(EXTRA_APP_PACKAGE, activity.getPackageName());
        } else {
            intent = new Intent(android.provider.Settings.ACTION_APPLICATION_DETAILS_SETTINGS,
                                Uri.fromParts("package", activity.getPackageName(), null));
        }
        try {
            activity.startActivity(intent);
        } catch (android.content.ActivityNotFoundException e) {
            // Nothing to open on this device; the switch simply stays off.
        }
    }

    /** Posts a friend message, unless stopped or that chat is on screen. */
    public static synchronized void messageArrived(long peer, String title, String text) {
        if (!running || context == null || peer <= 0 || peer == viewing)
            return;
        Intent open = context.getPackageManager().getLaunchIntentForPackage(
            context.getPackageName());
        if (open == null)
            return;
        open.addFlags(Intent.FLAG_ACTIVITY_SINGLE_TOP | Intent.FLAG_ACTIVITY_CLEAR_TOP)
            .putExtra(EXTRA_PEER, peer)
            .putExtra(EXTRA_USER, user);
        PendingIntent tap = PendingIntent.getActivity(
            context, (int) peer, open,
            PendingIntent.FLAG_UPDATE_CURRENT | PendingIntent.FLAG_IMMUTABLE);
        Notification.Builder builder = Build.VERSION.SDK_INT >= 26
                                           ? NewerNotificationApis.builder(context, CHANNEL)
                                           : new Notification.Builder(context);
        Notification notification = builder.setSmallIcon(context.getApplicationInfo().icon)
                                        .setContentTitle(title)
                                        .setContentText(text)
                                        .setContentIntent(tap)
                                        .setAutoCancel(true)
                                        .setCategory(Notification.CATEGORY_MESSAGE)
                                        .build();
        manager(context).notify(TAG, (int) peer, notification);
    }

    private static NotificationManager manager(Context context) {
        return (NotificationManager) context.getSystemService(Context.NOTIFICATION_SERVICE);
    }
}
