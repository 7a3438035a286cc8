package android.os;

import zorvik.standin.Phone;

public abstract class Vibrator {
    protected Vibrator() {}

    public void vibrate(long milliseconds) {
        Phone.record("vibrate " + milliseconds);
    }
}
