package android.content;

import android.net.Uri;

import zorvik.standin.Phone;

public class Intent {
    private String action;
    private String type;
    private Uri data;

    public Intent() {}

    public Intent(String action) {
        this.action = action;
    }

    public String getAction() {
        return action;
    }

    public String getType() {
        return type;
    }

    public Uri getData() {
        return data;
    }

    public Intent setType(String type) {
        this.type = type;
        return this;
    }

    public Intent setData(Uri data) {
        this.data = data;
        return this;
    }

    public ComponentName resolveActivity(android.content.pm.PackageManager manager) {
        Phone.record("resolve " + action);
        return Phone.resolvable.contains(action) ? new ComponentName("system", "picker") : null;
    }
}
