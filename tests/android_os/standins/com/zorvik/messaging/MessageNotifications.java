package com.zorvik.messaging;

import android.app.Activity;

import zorvik.standin.Phone;

public final class MessageNotifications {
    private MessageNotifications() {}

    public static synchronized boolean allowed(Activity activity) {
        Phone.record("allowed");
        return Phone.allowed;
    }

    public static synchronized void start(Activity activity, String endpoint, String ca,
                                          String token, long user) {
        Phone.record("start " + endpoint + " " + ca.length() + " " + token + " " + user);
    }

    public static synchronized void stop() {
        Phone.record("stop");
    }

    public static synchronized void viewing(long peer) {
        Phone.record("viewing " + peer);
    }

    public static synchronized long takePeer(Activity activity, long user) {
        Phone.record("takePeer " + user);
        long peer = Phone.tapped;
        Phone.tapped = 0;
        return peer;
    }

    public static void openSettings(Activity activity) {
        Phone.record("openSettings");
    }

    public static synchronized void messageArrived(long peer, String title, String text) {
        Phone.record("messageArrived " + peer + " " + title + " " + text);
    }
}
