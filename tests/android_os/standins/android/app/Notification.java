package android.app;

import android.content.Context;

public class Notification {
    public static final String CATEGORY_MESSAGE = "msg";

    private final String text;

    Notification(String text) {
        this.text = text;
    }

    @Override
    public String toString() {
        return text;
    }

    public static class Builder {
        private final String channel;
        private String title = "";
        private String body = "";
        private String tap = "";
        private boolean autoCancel;

        public Builder(Context context) {
            channel = "";
        }

        public Builder(Context context, String channelId) {
            channel = channelId;
        }

        public Builder setSmallIcon(int icon) {
            return this;
        }

        public Builder setContentTitle(CharSequence text) {
            title = String.valueOf(text);
            return this;
        }

        public Builder setContentText(CharSequence text) {
            body = String.valueOf(text);
            return this;
        }

        public Builder setContentIntent(PendingIntent intent) {
            tap = intent.text;
            return this;
        }

        public Builder setAutoCancel(boolean cancel) {
            autoCancel = cancel;
            return this;
        }

        public Builder setCategory(String category) {
            return this;
        }

        public Notification build() {
            return new Notification("[" + channel + "] " + title + ": " + body + " (tap " + tap +
                                    (autoCancel ? ", auto-cancel" : "") + ")");
        }
    }
}
