package androidx.activity.result;
import android.content.Intent;
import android.os.Bundle;
import androidx.activity.result.contract.ActivityResultContract;
import androidx.core.app.ActivityOptionsCompat;
public abstract class ActivityResultRegistry {
    public abstract <I, O> void onLaunch(int requestCode, ActivityResultContract<I, O> contract,
                                         I input, ActivityOptionsCompat options);
    public final <I, O> ActivityResultLauncher<I> register(String key,
        ActivityResultContract<I, O> contract, ActivityResultCallback<O> callback) { throw new RuntimeException("stub"); }
    public final boolean dispatchResult(int requestCode, int resultCode, Intent data) { throw new RuntimeException("stub"); }
    public final void onSaveInstanceState(Bundle outState) { throw new RuntimeException("stub"); }
    public final void onRestoreInstanceState(Bundle savedInstanceState) { throw new RuntimeException("stub"); }
}
