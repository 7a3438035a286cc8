package com.zorvik.platformupdate;

import android.content.ContentProvider;
import android.content.ContentValues;
import android.content.Context;
import android.database.Cursor;
import android.database.MatrixCursor;
import android.net.Uri;
import android.os.ParcelFileDescriptor;
import android.provider.OpenableColumns;

import java.io.File;
import java.io.FileNotFoundException;

/**
 * Serves exactly one file, read-only: the installer file PlatformInstaller
 * last offered. Not exported; the installer reads it through the grant on
 * the install intent.
 */
public final class InstallerProvider extends ContentProvider {
    static final String NAME = "platform-update.apk";
    private static final String STORE = "zorvik.installer";
    private static final String KEY = "path";

    static String authority(Context context) {
        return context.getPackageName() + ".installer";
    }

    static Uri address(Context context) {
        return new Uri.Builder().scheme("content").authority(authority(context))
            .appendPath(NAME).build();
    }

    // Kept in the app's preferences, so that a process started anew for the
    // installer's read still knows the file.
    static void offer(Context context, File file) {
        context.getSharedPreferences(STORE, Context.MODE_PRIVATE)
            .edit().putString(KEY, file.getAbsolutePath()).commit();
    }

    private File offered(Uri uri) {
        if (!NAME.equals(uri.getLastPathSegment()) || uri.getPathSegments().size() != 1)
            return null;
        String path = getContext().getSharedPreferences(STORE, Context.MODE_PRIVATE)
                          .getString(KEY, null);
        File file = path == null ? null : new File(path);
        return file != null && file.isFile() ? file : null;
    }

    @Override
    public boolean onCreate() {
        return true;
    }

    @Override
    public String getType(Uri uri) {
        return offered(uri) == null ? null : PlatformInstaller.MIME;
    }

    @Override
    public ParcelFileDescriptor openFile(Uri uri, String mode) throws FileNotFoundException {
        File file = offered(uri);
        if (file == null || !"r".equals(mode))
            throw new FileNotFoundException(uri.toString());
        return ParcelFileDescriptor.open(file, ParcelFileDescriptor.MODE_READ_ONLY);
    }

    @Override
    public Cursor query(Uri uri, String[] projection, String selection, String[] arguments,
                        String order) {
        File file = offered(uri);
        if (file == null)
            return null;
        MatrixCursor cursor = new MatrixCursor(
            new String[] {OpenableColumns.DISPLAY_NAME, OpenableColumns.SIZE});
        cursor.addRow(new Object[] {NAME, file.length()});
        return cursor;
    }

    @Override
    public Uri insert(Uri uri, ContentValues values) {
        throw new UnsupportedOperationException("read-only");
    }

    @Override
    public int delete(Uri uri, String selection, String[] arguments) {
        throw new UnsupportedOperationException("read-only");
    }

    @Override
    public int update(Uri uri, ContentValues values, String selection, String[] arguments) {
        throw new UnsupportedOperationException("read-only");
    }
}
