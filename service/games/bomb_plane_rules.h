#pragma once

#include "game_rules.h"

#include <QPoint>
#include <QVector>

// "炸飞机": each player hides three planes on a 10 x 10 grid, then they take
// turns calling a cell of the other's grid and learn "空", "伤" or "毁" (the
// head: that plane is down). Whoever downs all three planes first wins.
class BombPlaneRules final : public GameRules {
public:
    static constexpr int SIDE = 10;
    static constexpr int PLANES = 3;
    static constexpr int RULES_VERSION = 1;

    struct Plane {
        QPoint head;
        QString dir; // where the head points: "up", "down", "left", "right"
    };
    // The ten cells of a plane, head first; empty for an unknown direction.
    static QVector<QPoint> cells(const Plane& plane);
    // "" when the planes are a legal layout, else the reason.
    static QString check_layout(const QVector<Plane>& planes);

    QString game_id() const override { return QStringLiteral("bomb_plane"); }
    int rules_version() const override { return RULES_VERSION; }
    QJsonObject start(const QList<qint64>& players, const QJsonObject& game_config, qint64 now_ms,
                      quint32 seed) const override;
    Change apply(const QJsonObject& state, qint64 player, const QJsonObject& payload,
                 qint64 now_ms) const override;
    QJsonObject advance(const QJsonObject& state, qint64 now_ms) const override;
    QJsonObject view(const QJsonObject& state, qint64 player, qint64 now_ms) const override;
    qint64 deadline_ms(const QJsonObject& state) const override;
    bool finished(const QJsonObject& state) const override;
    QHash<qint64, QString> outcome(const QJsonObject& state) const override;
    QString reason(const QJsonObject& state) const override;
};
