import java.io.File;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Compares the JVM test's stand-ins with the real classes: every public
 * class, constructor, method and field a stand-in declares must exist with
 * the same descriptor (and static-ness) in the real class or its supertypes.
 * Usage: java StandinSignatures.java STANDINS.jar REAL_CLASSPATH
 * Classes with no real class file here (androidx, Qt's) and members of a
 * later API than the real android.jar are listed as unchecked.
 */
public class StandinSignatures {
    // Prefixes of classes whose real class files are not on this machine.
    static final String[] ELSEWHERE = {"androidx.", "org.qtproject."};
    // Later than API 23, so not in the real android.jar here.
    static final Set<String> LATER_API = Set.of(
        "android.graphics.Insets", // API 29
        "android.view.WindowInsets.getInsets(I)Landroid/graphics/Insets;", // API 30
        "android.app.NotificationChannel", // API 26
        "android.app.Notification$Builder.<init>(Landroid/content/Context;Ljava/lang/String;)V",
        "android.app.NotificationManager.createNotificationChannel(Landroid/app/NotificationChannel;)V",
        "android.app.NotificationManager.areNotificationsEnabled()Z", // API 24
        "android.app.NotificationManager.IMPORTANCE_DEFAULT I"); // API 24

    static String descriptor(Class<?> type) {
        if (type.isArray())
            return "[" + descriptor(type.getComponentType());
        if (type.isPrimitive()) {
            switch (type.getName()) {
            case "void": return "V";
            case "boolean": return "Z";
            case "byte": return "B";
            case "char": return "C";
            case "short": return "S";
            case "int": return "I";
            case "long": return "J";
            case "float": return "F";
            case "double": return "D";
            }
        }
        return "L" + type.getName().replace('.', '/') + ";";
    }

    static String parameters(Class<?>[] types) {
        StringBuilder text = new StringBuilder("(");
        for (Class<?> type : types)
            text.append(descriptor(type));
        return text.append(')').toString();
    }

    static Set<String> realMembers(Class<?> real) {
        Set<String> members = new TreeSet<>();
        for (Method m : real.getMethods())
            members.add((Modifier.isStatic(m.getModifiers()) ? "static " : "") + m.getName() +
                        parameters(m.getParameterTypes()) + descriptor(m.getReturnType()));
        for (Constructor<?> c : real.getConstructors())
            members.add("<init>" + parameters(c.getParameterTypes()) + "V");
        for (Field f : real.getFields())
            members.add((Modifier.isStatic(f.getModifiers()) ? "static " : "") + f.getName() + " " +
                        descriptor(f.getType()));
        return members;
    }

    static List<String> standinMembers(Class<?> standin) {
        List<String> members = new ArrayList<>();
        for (Method m : standin.getDeclaredMethods())
            if (Modifier.isPublic(m.getModifiers()) && !m.isSynthetic() && !m.isBridge())
                members.add((Modifier.isStatic(m.getModifiers()) ? "static " : "") + m.getName() +
                            parameters(m.getParameterTypes()) + descriptor(m.getReturnType()));
        for (Constructor<?> c : standin.getDeclaredConstructors())
            if (Modifier.isPublic(c.getModifiers()))
                members.add("<init>" + parameters(c.getParameterTypes()) + "V");
        for (Field f : standin.getDeclaredFields())
            if (Modifier.isPublic(f.getModifiers()))
                members.add((Modifier.isStatic(f.getModifiers()) ? "static " : "") + f.getName() +
                            " " + descriptor(f.getType()));
        return members;
    }

    static boolean elsewhere(String name) {
        for (String prefix : ELSEWHERE)
            if (name.startsWith(prefix))
                return true;
        return false;
    }

    static URL[] urls(String classpath) throws Exception {
        List<URL> urls = new ArrayList<>();
        for (String part : classpath.split(File.pathSeparator))
            urls.add(new File(part).toURI().toURL());
        return urls.toArray(new URL[0]);
    }

    public static void main(String[] args) throws Exception {
        ClassLoader platform = ClassLoader.getPlatformClassLoader();
        URLClassLoader standins = new URLClassLoader(urls(args[0]), platform);
        URLClassLoader reals = new URLClassLoader(urls(args[1]), platform);
        List<String> names = new ArrayList<>();
        try (ZipFile jar = new ZipFile(args[0])) {
            for (Enumeration<? extends ZipEntry> e = jar.entries(); e.hasMoreElements();) {
                String entry = e.nextElement().getName();
                if (entry.endsWith(".class") && !entry.startsWith("zorvik/standin/") &&
                    !entry.equals("com/zorvik/bridge/NativeCall.class"))
                    names.add(entry.substring(0, entry.length() - 6).replace('/', '.'));
            }
        }
        int checked = 0;
        List<String> wrong = new ArrayList<>();
        Set<String> unchecked = new TreeSet<>();
        for (String name : names) {
            Class<?> standin = Class.forName(name, false, standins);
            if (!Modifier.isPublic(standin.getModifiers()))
                continue;
            if (elsewhere(name)) {
                unchecked.add(name + " (no class file here)");
                continue;
            }
            if (LATER_API.contains(name)) {
                unchecked.add(name + " (later than API 23)");
                continue;
            }
            Class<?> real;
            try {
                real = Class.forName(name, false, reals);
            } catch (ClassNotFoundException e) {
                wrong.add(name + ": no such class");
                continue;
            }
            Class<?> parent = standin.getSuperclass();
            if (parent != null && parent != Object.class &&
                !Class.forName(parent.getName(), false, reals).isAssignableFrom(real))
                wrong.add(name + ": not a " + parent.getName());
            Set<String> members = realMembers(real);
            for (String member : standinMembers(standin)) {
                String plain = member.replace("static ", "");
                if (LATER_API.contains(name + "." + plain)) {
                    unchecked.add(name + "." + plain + " (later than API 23)");
                } else if (members.contains(member)) {
                    ++checked;
                } else {
                    wrong.add(name + ": " + member + " is not in the real class");
                }
            }
        }
        System.out.println("stand-ins: " + checked + " members match the real classes");
        for (String item : unchecked)
            System.out.println("  unchecked: " + item);
        for (String item : wrong)
            System.out.println("  WRONG: " + item);
        System.exit(wrong.isEmpty() ? 0 : 1);
    }
}
