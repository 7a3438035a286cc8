/*
 * Builds picture widgets from bundled image files and appends them to a parent's layout. The
 * player and game variants show a bundled picture first, then pass the widget on with its JSON
 * record to portrait_for or cover_for. The card variant is a container and hands back an inner
 * column to fill.
 */
#include "ui.h"

#include "ui/art_card.h"
#include "ui/rounded_picture.h"

#include <QVBoxLayout>

RoundedPicture* Ui::avatar(QWidget* parent, int index, int pixels) {
    auto* picture = new RoundedPicture(parent);
    picture->setFixedSize(pixels, pixels);
    // The index is held to 1–8 and padded to two digits: 3 gives avatar_03.webp and 12 gives
    // avatar_08.webp.
    picture->show_file(QStringLiteral(":/platform/assets/avatars/avatar_%1.webp")
                           .arg(std::clamp(index, 1, 8), 2, 10, QLatin1Char('0')));
    append(parent, picture, is_row(parent) ? Qt::AlignVCenter : Qt::Alignment());
    return picture;
}

RoundedPicture* Ui::player_avatar(QWidget* parent, const QJsonObject& person, int pixels) {
    // A record without a numeric avatar falls back to picture 1.
    RoundedPicture* picture =
        avatar(parent, person.value(QStringLiteral("avatar")).toInt(1), pixels);
    portrait_for(picture, person);
    return picture;
}

RoundedPicture* Ui::game_cover(QWidget* parent, const QJsonObject& game, QSize size) {
    auto* picture = new RoundedPicture(parent, RoundedPicture::COVER_CORNER);
    picture->setFixedSize(size);
    picture->show_file(game.value(QStringLiteral("id")).toString() == u"bomb_plane"
                           ? QStringLiteral(":/platform/assets/cards/bomb_plane_cover.webp")
                           : QStringLiteral(":/platform/assets/card_art.webp"));
    append(parent, picture, is_row(parent) ? Qt::AlignVCenter : Qt::Alignment());
    cover_for(picture, game);
    return picture;
}

// Returns the inner column, not the panel, so rows added to it keep the 18 pixel margin and stay
// vertically centred when min_height leaves spare room.
QWidget* Ui::art_card(QWidget* parent, int min_height) {
    auto* panel = new ArtCard(parent);
    panel->setMinimumHeight(min_height);
    auto* margin = new QVBoxLayout(panel);
    margin->setContentsMargins(18, 18, 18, 18);
    auto* column = new QWidget(panel);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    margin->addWidget(column, 0, Qt::AlignVCenter);
    append(parent, panel);
    return column;
}
