#pragma once

#include "bridge/platform_bridge.h"
#include "core/simulated_android.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

namespace gamepack {

// The bomb_plane package mounted from the built .pck and its entry scene shown
// in an offscreen window, talking to a real PlatformBridge.
struct GameScene {
    QTemporaryDir data;
    SimulatedAndroid os;
    PlatformBridge bridge{os, data.path()};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    // The scene on show, also once `root` gave up ownership of it.
    QPointer<QQuickItem> shown;

    static bool mount() {
        static const bool mounted = QResource::registerResource(QStringLiteral(BOMB_PLANE_PCK));
        return mounted;
    }

    GameScene() {
        engine.setOfflineStoragePath(data.filePath(QStringLiteral("qml")));
        bridge.expose_to(engine);
    }

    // Makes the scene of `file` ("entry.qml", "tutorial.qml") at `size`.
    QQuickItem* open(const QString& file, QSize size, const QVariantMap& properties = {}) {
        if (!mount())
            return nullptr;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/games/bomb_plane/") + file));
        QObject* made = component.createWithInitialProperties(properties);
        if (!made) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        root.reset(qobject_cast<QQuickItem*>(made));
        shown = root.get();
        window.resize(size);
        root->setParentItem(window.contentItem());
        root->setSize(size);
        window.show();
        return root.get();
    }

    // Searches the visual tree: delegates of a Repeater are not QObject children.
    QQuickItem* item(const QString& name) const { return shown ? find(shown, name) : nullptr; }
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* hit = find(child, name))
                return hit;
        return nullptr;
    }
    static void all(QQuickItem* from, QList<QQuickItem*>& out) {
        out << from;
        for (QQuickItem* child : from->childItems())
            all(child, out);
    }

    // Presses an item where a finger would: at its centre, in the window.
    bool press(const QString& name) {
        // Positioners lay their children out at the next polish, before a frame.
        if (!QQuickTest::qWaitForPolish(&window))
            return false;
        QQuickItem* target = item(name);
        if (!target || !target->isVisible())
            return false;
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    QString text(const QString& name) const {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QString();
    }
};

} // namespace gamepack
