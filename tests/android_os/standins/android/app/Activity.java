package android.app;

import android.content.Context;
import android.content.pm.PackageManager;
import android.os.Vibrator;
import android.view.Window;

import zorvik.standin.Phone;

public class Activity extends Context {
    private final PackageManager packageManager = new PackageManager() {};
    private final Vibrator vibrator = new Vibrator() {};
    private final Window window = new Window() {};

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
        return VIBRATOR_SERVICE.equals(name) ? vibrator : null;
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
