package android.content;

public abstract class Context {
    public static final String VIBRATOR_SERVICE = "vibrator";

    public abstract ClassLoader getClassLoader();

    public abstract android.content.pm.PackageManager getPackageManager();

    public abstract int checkSelfPermission(String permission);

    public abstract Object getSystemService(String name);
}
