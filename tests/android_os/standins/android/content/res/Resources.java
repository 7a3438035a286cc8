package android.content.res;

import zorvik.standin.Phone;

public class Resources {
    protected Resources() {}

    public Configuration getConfiguration() {
        Configuration configuration = new Configuration();
        configuration.fontScale = Phone.fontScale;
        return configuration;
    }
}
