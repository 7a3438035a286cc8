package com.zorvik.platformupdate;

import android.app.Activity;
import android.content.Intent;
import android.net.Uri;
import android.os.Build;

import java.io.File;

/**
 * Hands a verified installer file to the system installer. The file is
 * offered through InstallerProvider as a content address that only the
 * installer is granted to read, so it never has to leave the app's storage.
 */
public final class PlatformInstaller {
    static final String MIME = "application/vnd.android.package-archive";
    static final String MANAGE_UNKNOWN_APP_SOURCES =
        "android.settings.MANAGE_UNKNOWN_APP_SOURCES";

    private PlatformInstaller() {}

    public static boolean open(Activity activity, String path) {
        File file = new File(path);
        if (!file.isFile() || !file.getName().endsWith(".apk"))
            return false;
        if (Build.VERSION.SDK_INT >= 26 && !NewerInstallerApis.canInstall(activity)) {
            // Android asks the user once to let this app install updates; the
            // app's "重试" comes back here after that.
            start(activity, new Intent(MANAGE_UNKNOWN_APP_SOURCES,
                                       Uri.parse("package:" + activity.getPackageName())));
            return false;
        }
        InstallerProvider.offer(activity, file);
        Intent install = new Intent(Intent.ACTION_VIEW)
                             .setDataAndType(InstallerProvider.address(activity), MIME)
                             .addFlags(Intent.FLAG_GRANT_READ_URI_PERMISSION |
                                       Intent.FLAG_ACTIVITY_NEW_TASK);
        return start(activity, install);
    }

    private static boolean start(Activity activity, Intent intent) {
        try {
            activity.startActivity(intent);
            return true;
        } catch (android.content.ActivityNotFoundException | SecurityException e) {
            return false;
        }
    }
}
