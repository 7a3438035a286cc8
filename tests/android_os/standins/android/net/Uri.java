package android.net;

public abstract class Uri {
    Uri() {}

    public static Uri fromParts(String scheme, String part, String fragment) {
        return new Parsed(scheme + ":" + part);
    }

    public static Uri parse(String text) {
        return new Parsed(text);
    }

    private static final class Parsed extends Uri {
        private final String text;

        Parsed(String text) {
            this.text = text;
        }

        @Override
        public String toString() {
            return text;
        }
    }
}
