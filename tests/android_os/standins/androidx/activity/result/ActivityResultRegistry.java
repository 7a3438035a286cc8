package androidx.activity.result;

import android.content.Intent;

import androidx.activity.result.contract.ActivityResultContract;

import java.util.HashSet;
import java.util.Set;

import zorvik.standin.Phone;

public abstract class ActivityResultRegistry {
    private final Set<String> keys = new HashSet<>();

    @SuppressWarnings("unchecked")
    public final <I, O> ActivityResultLauncher<I> register(
        String key, ActivityResultContract<I, O> contract, ActivityResultCallback<O> callback) {
        Phone.recordOnUi("register " + key + " " + contract.getClass().getSimpleName() +
                         (keys.add(key) ? "" : " (already registered)"));
        return new ActivityResultLauncher<I>() {
            @Override
            public void launch(I input) {
                String what = input instanceof Intent
                                  ? ((Intent) input).getAction() + " " + ((Intent) input).getType()
                                  : String.valueOf(input);
                Phone.recordOnUi("launch " + what);
                Phone.openCallback = (ActivityResultCallback<Object>) callback;
            }

            @Override
            public void unregister() {
                Phone.recordOnUi("unregister " + key);
                keys.remove(key);
            }
        };
    }
}
