package android.content;

public abstract class Context {
    public static final String VIBRATOR_SERVICE = "vibrator";
    public static final String NOTIFICATION_SERVICE = "notification";

    public abstract ClassLoader getClassLoader();

    public abstract android.content.pm.PackageManager getPackageManager();

    public abstract int checkSelfPermission(String permission);

    public abstract Object getSystemService(String name);

    public abstract Context getApplicationContext();

    public abstract String getPackageName();

    public abstract android.content.pm.ApplicationInfo getApplicationInfo();

    public abstract void startActivity(Intent intent);

    public abstract android.content.res.Resources getResources();
}
