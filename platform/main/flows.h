#pragma once

#include <QList>

#include <utility>

class AuthScreens;
class CatalogCheck;
class ChatThread;
class Contacts;
class Flow;
class GameHost;
class HomeScreen;
class InputRules;
class Invitations;
class JoinFlow;
class Notifications;
class PackageStatus;
class ProfileEditor;
class ProfileScreens;
class Resync;
class RoomRules;
class RoomScreen;
class SettingsScreen;
class UpdateOffer;

// Every flow of the app, typed: flows reach each other through this bundle,
// never by name.
struct Flows {
    AuthScreens* auth = nullptr;
    CatalogCheck* catalog = nullptr;
    InputRules* input = nullptr;
    JoinFlow* join = nullptr;
    HomeScreen* home = nullptr;
    RoomRules* rules = nullptr;
    RoomScreen* room = nullptr;
    PackageStatus* package_status = nullptr;
    GameHost* game = nullptr;
    Contacts* contacts = nullptr;
    ChatThread* chat = nullptr;
    Invitations* invitations = nullptr;
    Notifications* notifications = nullptr;
    ProfileScreens* profile = nullptr;
    ProfileEditor* editor = nullptr;
    SettingsScreen* settings = nullptr;
    UpdateOffer* update = nullptr;
    Resync* resync = nullptr;

    // The flows in the order they were made; teardown deletes them in reverse.
    QList<Flow*> made;

    template <typename F> F* add(F*& slot, F* flow) {
        slot = flow;
        made.append(flow);
        return flow;
    }
    // Puts `other` in the place of the flow in `slot` and deletes that one
    // (tests put a fake there). A flow that registered pages is replaced by
    // one that registers them again, such as a subclass of it.
    template <typename F, typename G> G* replace(F*& slot, G* other) {
        const qsizetype at = made.indexOf(static_cast<Flow*>(slot));
        delete std::exchange(slot, other);
        if (at >= 0)
            made[at] = other;
        else
            made.append(other);
        return other;
    }
};
