package android.view;

import zorvik.standin.Phone;

public class View {
    View() {}

    public WindowInsets getRootWindowInsets() {
        return Phone.attached ? new WindowInsets() : null;
    }
}
