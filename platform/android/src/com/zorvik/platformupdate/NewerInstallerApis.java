package com.zorvik.platformupdate;

import android.content.Context;

/** The installer calls of API 26; callers check SDK_INT first. */
final class NewerInstallerApis {
    private NewerInstallerApis() {}

    static boolean canInstall(Context context) {
        return context.getPackageManager().canRequestPackageInstalls();
    }
}
