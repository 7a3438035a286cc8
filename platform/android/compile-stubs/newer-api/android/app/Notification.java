package android.app;
public class Notification {
    public static class Builder {
        public Builder(android.content.Context context, String channelId) { throw new RuntimeException("stub"); }
    }
}
