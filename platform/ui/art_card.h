#pragma once

#include <QFrame>

// The decorated blue banner: the card art scaled to cover the panel,
// clipped to its rounded shape, under whatever the panel holds.
class ArtCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int RADIUS = 22;
    explicit ArtCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
