package android.view;

public abstract class Window {
    private final View decor = new View();

    protected Window() {}

    public View getDecorView() {
        return decor;
    }
}
