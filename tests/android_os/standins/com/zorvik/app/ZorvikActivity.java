package com.zorvik.app;

import androidx.activity.result.ActivityResultRegistry;

public class ZorvikActivity extends android.app.Activity {
    private final ActivityResultRegistry registry = new ActivityResultRegistry() {};

    public ZorvikActivity() {}

    public ActivityResultRegistry getActivityResultRegistry() {
        return registry;
    }
}
