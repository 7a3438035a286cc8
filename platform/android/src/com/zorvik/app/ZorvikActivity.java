package com.zorvik.app;

import android.content.Intent;
import android.os.Bundle;

import androidx.activity.result.ActivityResultRegistry;
import androidx.activity.result.contract.ActivityResultContract;
import androidx.activity.result.contract.ActivityResultContracts;
import androidx.core.app.ActivityOptionsCompat;

import org.qtproject.qt.android.bindings.QtActivity;

/**
 * Qt's activity with an activity-result registry, which Qt's own activity
 * lacks: the photo picker and the notification permission are asked for
 * through it, as they would be on a ComponentActivity. It also keeps the
 * intent of a tapped notification for the notification module.
 */
public class ZorvikActivity extends QtActivity {
    private static final String REGISTRY_STATE = "zorvik.registry";

    private final ActivityResultRegistry registry = new ActivityResultRegistry() {
        @Override
        public <I, O> void onLaunch(int requestCode, ActivityResultContract<I, O> contract,
                                    I input, ActivityOptionsCompat options) {
            Intent intent = contract.createIntent(ZorvikActivity.this, input);
            if (ActivityResultContracts.RequestMultiplePermissions.ACTION_REQUEST_PERMISSIONS
                    .equals(intent.getAction())) {
                String[] permissions = intent.getStringArrayExtra(
                    ActivityResultContracts.RequestMultiplePermissions.EXTRA_PERMISSIONS);
                requestPermissions(permissions, requestCode);
                return;
            }
            try {
                startActivityForResult(intent, requestCode);
            } catch (android.content.ActivityNotFoundException e) {
                dispatchResult(requestCode, RESULT_CANCELED, null);
            }
        }
    };

    public ActivityResultRegistry getActivityResultRegistry() {
        return registry;
    }

    @Override
    public void onCreate(Bundle state) {
        super.onCreate(state);
        if (state != null)
            registry.onRestoreInstanceState(state.getBundle(REGISTRY_STATE));
    }

    @Override
    protected void onSaveInstanceState(Bundle state) {
        super.onSaveInstanceState(state);
        Bundle saved = new Bundle();
        registry.onSaveInstanceState(saved);
        state.putBundle(REGISTRY_STATE, saved);
    }

    @Override
    protected void onActivityResult(int requestCode, int resultCode, Intent data) {
        if (!registry.dispatchResult(requestCode, resultCode, data))
            super.onActivityResult(requestCode, resultCode, data);
    }

    @Override
    public void onRequestPermissionsResult(int requestCode, String[] permissions,
                                           int[] grantResults) {
        Intent answer = new Intent()
            .putExtra(ActivityResultContracts.RequestMultiplePermissions.EXTRA_PERMISSIONS,
                      permissions)
            .putExtra(ActivityResultContracts.RequestMultiplePermissions
                          .EXTRA_PERMISSION_GRANT_RESULTS,
                      grantResults);
        if (!registry.dispatchResult(requestCode, RESULT_OK, answer))
            super.onRequestPermissionsResult(requestCode, permissions, grantResults);
    }

    @Override
    protected void onNewIntent(Intent intent) {
        super.onNewIntent(intent);
        // The notification module reads the tapped chat from the current intent.
        setIntent(intent);
    }
}
