#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// The app's SVG icons, rendered once per size and colour and then shared.
namespace Icons {

// ":/platform/assets/icons/<name>.svg"
QString path(const QString& name);
// The icon in its own colours, fitted into `box` keeping its aspect.
QPixmap plain(const QString& name, QSize box, qreal ratio = 1.0);
// The icon's colours multiplied by `tint` (the tinted icons are drawn white).
QPixmap tinted(const QString& name, QSize box, const QColor& tint, qreal ratio = 1.0);
// `icon` placed at the left of a transparent canvas `extra` wider, so a
// button's fixed icon-to-text gap grows by `extra`.
QPixmap padded(const QPixmap& icon, int extra);

} // namespace Icons
