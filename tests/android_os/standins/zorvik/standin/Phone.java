package zorvik.standin;

import android.content.Intent;
import android.net.Uri;

import androidx.activity.result.ActivityResult;
import androidx.activity.result.ActivityResultCallback;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.Semaphore;

/**
 * The test's side of the stand-in phone: what the Android and companion
 * stand-ins were asked ("launch ACTION TYPE", "vibrate 40", …), the answers
 * they give, and the activity's UI thread, a thread of its own.
 */
public final class Phone {
    private static final List<String> calls = new ArrayList<>();
    private static final LinkedBlockingQueue<Runnable> queue = new LinkedBlockingQueue<>();
    private static final Thread ui = new Thread(Phone::loop, "android-ui");

    public static final Set<String> granted = new HashSet<>();
    public static final Set<String> resolvable = new HashSet<>();
    public static final Map<Integer, int[]> insets = new HashMap<>();
    public static int[] legacyInsets;
    public static boolean attached = true;
    public static long tapped;
    public static boolean allowed = true;
    public static boolean installerOpens = true;
    public static float fontScale = 1.0f;

    // The callback of the request the registry launched last.
    public static ActivityResultCallback<Object> openCallback;

    static {
        ui.setDaemon(true);
        ui.start();
    }

    private Phone() {}

    private static void loop() {
        for (;;) {
            try {
                queue.take().run();
            } catch (InterruptedException e) {
                return;
            } catch (RuntimeException e) {
                record("exception " + e);
            }
        }
    }

    public static synchronized void record(String call) {
        calls.add(call);
    }

    public static synchronized String[] take() {
        String[] taken = calls.toArray(new String[0]);
        calls.clear();
        return taken;
    }

    public static void post(Runnable work) {
        queue.add(work);
    }

    public static boolean onUiThread() {
        return Thread.currentThread() == ui;
    }

    // Records a call of the registry, noting when it came from the wrong thread.
    public static void recordOnUi(String call) {
        record(onUiThread() ? call : call + " (off the UI thread)");
    }

    /** Waits until the UI thread has run everything queued so far. */
    public static void settle() throws InterruptedException {
        Semaphore done = new Semaphore(0);
        post(done::release);
        done.acquire();
    }

    public static void reset(int sdk) {
        android.os.Build.VERSION.SDK_INT = sdk;
        synchronized (Phone.class) {
            calls.clear();
        }
        granted.clear();
        resolvable.clear();
        insets.clear();
        legacyInsets = null;
        attached = true;
        tapped = 0;
        allowed = true;
        installerOpens = true;
        fontScale = 1.0f;
    }

    /** The user's text size in the system settings, in hundredths. */
    public static void textSize(int percent) {
        fontScale = percent / 100.0f;
    }

    public static void grant(String permission) {
        granted.add(permission);
    }

    public static void resolve(String action) {
        resolvable.add(action);
    }

    public static void inset(int typeMask, int left, int top, int right, int bottom) {
        insets.put(typeMask, new int[] {left, top, right, bottom});
    }

    public static void legacy(int left, int top, int right, int bottom) {
        legacyInsets = new int[] {left, top, right, bottom};
    }

    public static void detach() {
        attached = false;
    }

    public static void script(long tappedPeer, boolean notificationsAllowed, boolean installer) {
        tapped = tappedPeer;
        allowed = notificationsAllowed;
        installerOpens = installer;
    }

    /** The user closes the open picker: `data` null for no address. */
    public static void answer(int code, String data) {
        post(() -> deliver(new ActivityResult(code, data == null ? null
                                                                 : new Intent().setData(Uri.parse(data)))));
    }

    /** The user answers the open permission request. */
    public static void answerPermission(boolean grant) {
        post(() -> deliver(grant));
    }

    private static void deliver(Object result) {
        ActivityResultCallback<Object> callback = openCallback;
        openCallback = null;
        if (callback == null)
            record("no open request");
        else
            callback.onActivityResult(result);
    }
}
