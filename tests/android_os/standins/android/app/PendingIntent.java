package android.app;

import android.content.Context;
import android.content.Intent;

public final class PendingIntent {
    public static final int FLAG_UPDATE_CURRENT = 0x08000000;
    public static final int FLAG_IMMUTABLE = 0x04000000;

    final String text;

    private PendingIntent(String text) {
        this.text = text;
    }

    public static PendingIntent getActivity(Context context, int requestCode, Intent intent,
                                            int flags) {
        return new PendingIntent(intent.getAction() + " peer=" +
                                 intent.getLongExtra("com.zorvik.messaging.PEER", 0) + " user=" +
                                 intent.getLongExtra("com.zorvik.messaging.USER", 0) +
                                 ((flags & FLAG_IMMUTABLE) != 0 ? " immutable" : ""));
    }
}
