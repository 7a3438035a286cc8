package android.content;

import android.net.Uri;

import zorvik.standin.Phone;

public class Intent {
    public static final int FLAG_ACTIVITY_SINGLE_TOP = 0x20000000;
    public static final int FLAG_ACTIVITY_CLEAR_TOP = 0x04000000;

    private final java.util.Map<String, Object> extras = new java.util.TreeMap<>();
    private int flags;
    private String action;
    private String type;
    private Uri data;

    public Intent() {}

    public Intent(String action) {
        this.action = action;
    }

    public Intent(String action, Uri data) {
        this.action = action;
        this.data = data;
    }

    public Intent addFlags(int added) {
        flags |= added;
        return this;
    }

    public int getFlags() {
        return flags;
    }

    public Intent putExtra(String name, long value) {
        extras.put(name, value);
        return this;
    }

    public Intent putExtra(String name, String value) {
        extras.put(name, value);
        return this;
    }

    public boolean hasExtra(String name) {
        return extras.containsKey(name);
    }

    public long getLongExtra(String name, long fallback) {
        Object value = extras.get(name);
        return value instanceof Long ? (Long) value : fallback;
    }

    public String getStringExtra(String name) {
        Object value = extras.get(name);
        return value instanceof String ? (String) value : null;
    }

    public void removeExtra(String name) {
        extras.remove(name);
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
