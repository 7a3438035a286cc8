import android.app.Activity;
import android.content.Intent;

import com.zorvik.messaging.MessageNotifications;

import java.util.Arrays;

import zorvik.standin.Phone;

/**
 * The real MessageNotifications against the Android stand-ins: what it posts,
 * cancels and hands out as the app drives it. Exits 1 at the first mismatch.
 */
public class MessageNotificationsCheck {
    static void expect(String what, String... expected) {
        String[] actual = Phone.take();
        if (!Arrays.equals(actual, expected))
            throw new AssertionError(what + ":\n  got      " + Arrays.toString(actual) +
                                     "\n  expected " + Arrays.toString(expected));
    }

    static void check(String what, boolean condition) {
        if (!condition)
            throw new AssertionError(what);
    }

    static Intent tapped(long peer, long user) {
        return new Intent("android.intent.action.MAIN")
            .putExtra("com.zorvik.messaging.PEER", peer)
            .putExtra("com.zorvik.messaging.USER", user);
    }

    public static void main(String[] args) {
        Phone.reset(34);
        Activity activity = new Activity();
        String post = "android.permission.POST_NOTIFICATIONS";

        MessageNotifications.messageArrived(7, "爱丽丝", "你好");
        expect("nothing is posted before start");

        check("without the permission on API 33+ it is not allowed",
              !MessageNotifications.allowed(activity));
        Phone.grant(post);
        check("with the permission it is", MessageNotifications.allowed(activity));
        Phone.script(0, false, true);
        check("notifications switched off in the system", !MessageNotifications.allowed(activity));
        Phone.reset(23);
        check("API 23 has nothing to ask", MessageNotifications.allowed(activity));
        Phone.reset(34);

        MessageNotifications.start(activity, "https://zorvik.example", "PEM", "token-1", 9);
        expect("the first start makes the channel", "channel zorvik.messages 好友消息 3");
        MessageNotifications.start(activity, "https://zorvik.example", "PEM", "token-1", 9);
        expect("a start with the same values changes nothing");

        MessageNotifications.viewing(42);
        expect("the chat on screen loses its notification", "cancel zorvik.chat 42");
        MessageNotifications.messageArrived(42, "鲍勃", "在吗");
        expect("a message of the chat on screen is not posted");
        MessageNotifications.messageArrived(7, "爱丽丝", "你好");
        expect("another friend's message is posted, its tap opening that chat",
               "notify zorvik.chat 7 [zorvik.messages] 爱丽丝: 你好 "
                   + "(tap android.intent.action.MAIN peer=7 user=9 immutable, auto-cancel)");
        MessageNotifications.viewing(-1);
        MessageNotifications.messageArrived(42, "鲍勃", "在吗");
        expect("with no chat on screen every friend's message is posted",
               "notify zorvik.chat 42 [zorvik.messages] 鲍勃: 在吗 "
                   + "(tap android.intent.action.MAIN peer=42 user=9 immutable, auto-cancel)");

        activity.setIntent(tapped(7, 9));
        check("the tapped chat is handed out", MessageNotifications.takePeer(activity, 9) == 7);
        check("once", MessageNotifications.takePeer(activity, 9) == 0);
        activity.setIntent(tapped(7, 8));
        check("a tap of another account's notification opens nothing",
              MessageNotifications.takePeer(activity, 9) == 0);

        MessageNotifications.start(activity, "https://zorvik.example", "PEM", "token-2", 10);
        expect("another account's start takes the old notifications away", "cancelAll",
               "channel zorvik.messages 好友消息 3");
        MessageNotifications.stop();
        expect("stop takes them away", "cancelAll");
        MessageNotifications.messageArrived(7, "爱丽丝", "你好");
        expect("nothing is posted after stop");
        MessageNotifications.stop();
        expect("a second stop is harmless");

        Phone.reset(25);
        MessageNotifications.start(activity, "https://zorvik.example", "PEM", "token-3", 9);
        expect("below API 26 there is no channel to make");
        MessageNotifications.messageArrived(7, "爱丽丝", "你好");
        expect("and the notification has none",
               "notify zorvik.chat 7 [] 爱丽丝: 你好 "
                   + "(tap android.intent.action.MAIN peer=7 user=9 immutable, auto-cancel)");
        MessageNotifications.openSettings(activity);
        expect("the app's details below API 26",
               "startActivity android.settings.APPLICATION_DETAILS_SETTINGS");
        Phone.reset(34);
        MessageNotifications.openSettings(activity);
        expect("the app's notification settings from API 26",
               "startActivity android.settings.APP_NOTIFICATION_SETTINGS");
        MessageNotifications.stop();
        Phone.take();
        System.out.println("MessageNotifications: posting, cancelling and taps as the app expects");
    }
}
