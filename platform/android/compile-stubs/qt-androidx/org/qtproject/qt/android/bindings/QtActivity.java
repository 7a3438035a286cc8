package org.qtproject.qt.android.bindings;
public class QtActivity extends android.app.Activity {
    @Override public void onCreate(android.os.Bundle state) { throw new RuntimeException("stub"); }
    @Override protected void onSaveInstanceState(android.os.Bundle state) { throw new RuntimeException("stub"); }
    @Override protected void onActivityResult(int request, int result, android.content.Intent data) { throw new RuntimeException("stub"); }
    @Override public void onRequestPermissionsResult(int request, String[] permissions, int[] results) { throw new RuntimeException("stub"); }
    @Override protected void onNewIntent(android.content.Intent intent) { throw new RuntimeException("stub"); }
}
