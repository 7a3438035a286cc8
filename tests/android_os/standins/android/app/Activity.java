package android.app;

import android.content.Context;
import android.content.Intent;
import android.content.pm.ApplicationInfo;
import android.content.pm.PackageManager;
import android.os.Vibrator;
import android.view.Window;

import zorvik.standin.Phone;

public class Activity extends Context {
    private final PackageManager packageManager = new PackageManager() {
        @Override
        public Intent getLaunchIntentForPackage(String name) {
            return new Intent("android.intent.action.MAIN");
        }
    };
    private final ApplicationInfo info = new ApplicationInfo();
    private final NotificationManager notifications = new NotificationManager();
    private Intent intent = new Intent("android.intent.action.MAIN");
    private final Vibrator vibrator = new Vibrator() {};
    private final Window window = new Window() {};
    private final android.content.res.Resources resources = new android.content.res.Resources() {};

    public Activity() {}

    @Override
    public ClassLoader getClassLoader() {
        return Activity.class.getClassLoader();
    }

    @Override
    public PackageManager getPackageManager() {
        return packageManager;
    }

    @Override
    public int checkSelfPermission(String permission) {
        return Phone.granted.contains(permission) ? PackageManager.PERMISSION_GRANTED
                                                  : PackageManager.PERMISSION_DENIED;
    }

    @Override
    public Object getSystemService(String name) {
        if (NOTIFICATION_SERVICE.equals(name))
            return notifications;
        return VIBRATOR_SERVICE.equals(name) ? vibrator : null;
    }

    @Override
    public Context getApplicationContext() {
        return this;
    }

    @Override
    public String getPackageName() {
        return "com.zorvik.app";
    }

    @Override
    public ApplicationInfo getApplicationInfo() {
        info.icon = 0x7f010000;
        return info;
    }

    @Override
    public void startActivity(Intent started) {
        Phone.record("startActivity " + started.getAction());
    }

    @Override
    public android.content.res.Resources getResources() {
        return resources;
    }

    public Intent getIntent() {
        return intent;
    }

    public void setIntent(Intent newIntent) {
        intent = newIntent;
    }

    public final void runOnUiThread(Runnable action) {
        if (Phone.onUiThread())
            action.run();
        else
            Phone.post(action);
    }

    public Window getWindow() {
        return window;
    }
}
