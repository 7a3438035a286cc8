#pragma once

#include "ui/action.h"
#include "ui/palette.h"
#include "ui/style_box.h"
#include "ui/theme.h"

#include <QJsonObject>
#include <QSize>
#include <QString>

#include <functional>

class LazyList;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QScrollBar;
class QWidget;
class RoundedPicture;

// What a view sees of the app's frame: the builders, the places a view is
// built into (the page, the composer bar, the header's actions), the status
// line and the confirmation. The frame's own widgets stay behind it.
//
// Every builder appends what it makes as the last child of the parent it is
// given and returns it.
class Shell : public Palette {
public:
    // Style boxes: fill, corner radius and inner margin; `outline` adds a
    // 1-wide border.
    static StyleBox box(const QColor& color, int radius = 12, int pad = 12);
    static StyleBox outline(StyleBox style, const QColor& color);
    // For the rare control the theme has no rule for (a per-widget sheet).
    static void apply(QWidget* widget, const StyleBox& style);
    static void set_text_color(QWidget* widget, const QColor& color);
    // Puts `child` last in `parent`'s layout (a column is made when it has none).
    static void append(QWidget* parent, QWidget* child, Qt::Alignment alignment = {});
    static bool is_row(const QWidget* parent);
    static void wipe(QWidget* parent);

    virtual QLabel* label(QWidget* parent, const QString& value, int size = 16,
                          const QColor& color = INK) = 0;
    virtual QLabel* single_line(QWidget* parent, const QString& value, int size = 16,
                                const QColor& color = INK) = 0;
    // A single line with a muted second line under it, painted as one
    // control (a list row's title and detail); its accessible name is
    // "value，detail".
    virtual QLabel* text_pair(QWidget* parent, const QString& value, const QString& detail,
                              int size = 16, int detail_size = 13, const QColor& color = INK,
                              const QColor& detail_color = MUTED) = 0;
    virtual QWidget* line(QWidget* parent) = 0;
    virtual QWidget* card(QWidget* parent, const QColor& color = WHITE, int padding = 16,
                          int radius = 18, int gap = 10) = 0;
    virtual QPushButton* button(QWidget* parent, const QString& title, Action fn,
                                bool primary = false) = 0;
    // A switch: a checkable button that shows `text` (its state in words)
    // and is called `name` alone, its state told as a state; `flip` runs
    // when it changes, by a click or by an assistive tool's toggle.
    virtual QPushButton* switch_button(QWidget* parent, const QString& name, const QString& text,
                                       bool on, Action flip, bool primary = false) = 0;
    virtual QLineEdit* field(QWidget* parent, const QString& hint, int limit,
                             bool secret = false) = 0;
    virtual QPushButton* icon_button(QWidget* parent, const QString& title, const QString& asset,
                                     Action action) = 0;
    virtual void copy_id_button(QWidget* parent, const QString& value) = 0;
    virtual RoundedPicture* avatar(QWidget* parent, int index, int pixels = 46) = 0;
    virtual RoundedPicture* player_avatar(QWidget* parent, const QJsonObject& person,
                                          int pixels = 46) = 0;
    // A game's built-in cover at `size`, replaced by the package's own when
    // there is one.
    virtual RoundedPicture* game_cover(QWidget* parent, const QJsonObject& game, QSize size) = 0;
    virtual QWidget* art_card(QWidget* parent, int min_height) = 0;
    virtual void menu_action(QWidget* parent, const QString& title, const QString& icon_name,
                             const QColor& accent, Action action) = 0;
    virtual QWidget* divider(QWidget* parent) = 0;
    // A row that depends on nothing but `key`: the page on show's row built
    // under the same key moves to the page being built as it is; otherwise
    // `build` appends a new row to `parent` and returns it.
    virtual QWidget* kept(QWidget* parent, const QString& key,
                          const std::function<QWidget*(QWidget*)>& build) = 0;
    // A list that builds only the rows near the viewport (LazyList), kept
    // under `key` from the page on show with its controls, so that showing
    // the rows again builds only those that changed. Its rows stand as far
    // apart as the parent's own children.
    virtual LazyList* lazy_list(QWidget* parent, const QString& key) = 0;
    // Replaces a preset picture with the person's own portrait once it is here.
    virtual void portrait_for(QWidget* picture, const QJsonObject& person) = 0;

    virtual const Theme& theme() const = 0;
    QFont bold(int size = Theme::DEFAULT_SIZE) const { return theme().bold_font(size); }
    virtual bool mobile() const = 0;
    virtual qreal pixel_ratio() const = 0;
    virtual void sound(const QString& name) = 0;

    // Where the view on show is built: the page, the bar under it (hidden
    // until `show_composer`) and the header's actions.
    virtual QWidget* view_page() const = 0;
    virtual QWidget* view_composer() const = 0;
    virtual void show_composer() = 0;
    virtual QWidget* view_actions() const = 0;
    virtual void set_heading(const QString& title) = 0;
    // The frame itself, for what covers it whole (a tutorial, an overlay) and
    // for a game that takes its place in the window.
    virtual QWidget* surface() = 0;
    // The page's scroll bar and the area it scrolls, in global coordinates.
    virtual QScrollBar* page_scroll_bar() const = 0;
    virtual QRect page_area() const = 0;
    // Puts `content` under the page, where renders leave it in place.
    virtual void keep_under_page(QWidget* content) = 0;
    virtual QWidget* under_page() const = 0;
    // Lays the page out now, so that what reads the scroll range next sees it.
    virtual void lay_out_page() = 0;
    // A screen of its own over the whole frame (the avatar crop): the frame's
    // header, page and bars hide until `close_full_screen`.
    virtual QWidget* open_full_screen(const QColor& background) = 0;
    virtual void close_full_screen(QWidget* screen) = 0;

    virtual void tell(const QString& message) = 0;
    // Has a screen reader speak `message` without showing it.
    virtual void announce(const QString& message) = 0;
    virtual void confirm(const QString& title, const QString& message, std::function<void()> ok,
                         const QString& yes = QStringLiteral("确定"),
                         std::function<void()> cancel = {}) = 0;
    // The confirmation on show, if any; null otherwise.
    virtual QWidget* open_confirmation() const = 0;

protected:
    ~Shell() = default;
};
