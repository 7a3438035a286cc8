package com.zorvik.bridge;

import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;

/**
 * A call into the app's native code: a Runnable for the activity's UI thread,
 * or the handler of a proxy (an activity-result callback). The native side
 * owns what the handle points to; it is freed once, after the last call that
 * may use it has returned, so a callback may release itself while it runs.
 */
public final class NativeCall implements Runnable, InvocationHandler {
    private long handle;
    private final boolean once;
    private int running;
    private boolean released;

    public NativeCall(long handle, boolean once) {
        this.handle = handle;
        this.once = once;
    }

    @Override
    public void run() {
        deliver(null);
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] args) {
        switch (method.getName()) {
        case "equals":
            return proxy == args[0];
        case "hashCode":
            return System.identityHashCode(proxy);
        case "toString":
            return "NativeCall";
        default:
            deliver(args == null || args.length == 0 ? null : args[0]);
            return null;
        }
    }

    public synchronized void deliver(Object value) {
        if (handle == 0)
            return;
        ++running;
        try {
            call(handle, value);
        } finally {
            --running;
            if (running == 0 && (once || released))
                free();
        }
    }

    public synchronized void release() {
        released = true;
        if (running == 0)
            free();
    }

    private void free() {
        if (handle != 0)
            release(handle);
        handle = 0;
    }

    private static native void call(long handle, Object value);

    private static native void release(long handle);
}
