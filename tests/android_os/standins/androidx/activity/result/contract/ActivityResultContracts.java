package androidx.activity.result.contract;

import android.content.Context;
import android.content.Intent;

import androidx.activity.result.ActivityResult;

public final class ActivityResultContracts {
    private ActivityResultContracts() {}

    public static final class StartActivityForResult
        extends ActivityResultContract<Intent, ActivityResult> {
        public StartActivityForResult() {}

        @Override
        public Intent createIntent(Context context, Intent input) {
            return input;
        }

        @Override
        public ActivityResult parseResult(int resultCode, Intent intent) {
            return new ActivityResult(resultCode, intent);
        }
    }

    public static final class RequestPermission extends ActivityResultContract<String, Boolean> {
        public RequestPermission() {}

        @Override
        public Intent createIntent(Context context, String input) {
            return new Intent("androidx.activity.result.contract.action.REQUEST_PERMISSIONS");
        }

        @Override
        public Boolean parseResult(int resultCode, Intent intent) {
            return resultCode == -1;
        }
    }
}
