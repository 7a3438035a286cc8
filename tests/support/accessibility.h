#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace test {

// What a screen reader hears: Qt's accessibility switched on as the
// platform's bridge does when an assistive tool starts, and every event Qt
// reports recorded with what the event's object said of itself then.
//
// Install it before the app's first window: the app puts its own handling
// (masking the text of password fields) in front of whatever is installed
// when it starts, as it stands in front of the platform's bridge.
class AccessibleEvents {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        QAccessible::Role role;
        QString name;
        // For text changes: what was inserted and removed.
        QString inserted;
        QString removed;
    };

    static AccessibleEvents& install() {
        static AccessibleEvents events;
        return events;
    }

    QList<Event> events;
    void clear() { events.clear(); }

    QList<Event> of(const QObject* object) const {
        QList<Event> out;
        for (const Event& event : events)
            if (event.object == object)
                out << event;
        return out;
    }

private:
    AccessibleEvents() {
        QAccessible::installUpdateHandler(&AccessibleEvents::record);
        if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration())
            if (QPlatformAccessibility* bridge = platform->accessibility())
                bridge->setActive(true);
    }

    static void record(QAccessibleEvent* event) {
        Event seen{event->type(), event->object(), QAccessible::NoRole, {}, {}, {}};
        if (QAccessibleInterface* face = event->accessibleInterface()) {
            seen.role = face->role();
            seen.name = face->text(QAccessible::Name);
        }
        switch (event->type()) {
        case QAccessible::TextInserted:
            seen.inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
            break;
        case QAccessible::TextRemoved:
            seen.removed = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
            break;
        case QAccessible::TextUpdated:
            seen.inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
            seen.removed = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
            break;
        default:
            break;
        }
        install().events << seen;
    }
};

// The interface an assistive tool gets for `object`, and its actions.
inline QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}
inline bool act(QObject* object, const QString& action) {
    QAccessibleInterface* face = accessible(object);
    if (!face || !face->actionInterface() ||
        !face->actionInterface()->actionNames().contains(action))
        return false;
    face->actionInterface()->doAction(action);
    return true;
}

} // namespace test
