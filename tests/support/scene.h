#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

#include <functional>

namespace test {

// The first item of a game's scene, depth first from `from`, that `wanted` picks.
inline QQuickItem* find_item(QQuickItem* from, const std::function<bool(QQuickItem*)>& wanted) {
    if (!from)
        return nullptr;
    if (wanted(from))
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = find_item(child, wanted))
            return hit;
    return nullptr;
}

// A button of the scene: an item with this text that can be clicked.
inline QQuickItem* scene_button(QQuickItem* root, const QString& text) {
    return find_item(root, [&](QQuickItem* item) {
        return item->property("text").toString() == text &&
               item->metaObject()->indexOfSignal("clicked()") >= 0;
    });
}

// A finger on `item`: at its centre, through the scene's widget.
inline bool tap(QQuickWidget* scene, QQuickItem* item) {
    if (!scene || !item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(scene, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

} // namespace test
