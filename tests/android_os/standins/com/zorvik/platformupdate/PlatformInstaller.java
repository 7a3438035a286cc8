package com.zorvik.platformupdate;

import android.app.Activity;

import zorvik.standin.Phone;

public final class PlatformInstaller {
    private PlatformInstaller() {}

    public static boolean open(Activity activity, String path) {
        Phone.record("open installer " + path);
        return Phone.installerOpens;
    }
}
