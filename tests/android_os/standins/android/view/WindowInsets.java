package android.view;

import android.graphics.Insets;

import zorvik.standin.Phone;

public final class WindowInsets {
    WindowInsets() {}

    private static int legacy(int side) {
        return Phone.legacyInsets == null ? 0 : Phone.legacyInsets[side];
    }

    public int getSystemWindowInsetLeft() {
        return legacy(0);
    }

    public int getSystemWindowInsetTop() {
        return legacy(1);
    }

    public int getSystemWindowInsetRight() {
        return legacy(2);
    }

    public int getSystemWindowInsetBottom() {
        return legacy(3);
    }

    public Insets getInsets(int typeMask) {
        Phone.record("insets " + typeMask);
        int[] sides = Phone.insets.getOrDefault(typeMask, new int[4]);
        return Insets.of(sides[0], sides[1], sides[2], sides[3]);
    }
}
