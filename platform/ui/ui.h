#pragma once

#include "core/environment.h"
#include "ui/action.h"
#include "ui/palette.h"
#include "ui/style_box.h"
#include "ui/theme.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ColorRect;
class ConfirmDialog;
class LazyList;
class PlatformBridge;
class QAbstractAnimation;
class QFrame;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QTimer;
class RoundedPicture;
class SoundPlayer;
class ViewportKeeper;

// The app's look and frame: the palette and theme, the builders every view
// is assembled from, and the shell that hosts the views (header, status
// line, scrolling page, composer, navigation bar), with its insets, the
// confirmation dialog and the page and tab motions.
//
// Every builder appends what it makes as the last child of the parent it is
// given and returns it; views never update controls in place but wipe and
// build again.
class Ui : public QWidget, public Palette {
    Q_OBJECT
public:
    Ui(PlatformBridge& bridge, const Environment& env, QWidget* parent = nullptr);
    ~Ui() override;

    // Style boxes: fill, corner radius and inner margin; `outline` adds a
    // 1-wide border.
    static StyleBox box(const QColor& color, int radius = 12, int pad = 12);
    static StyleBox outline(StyleBox style, const QColor& color);
    // For the rare control the theme has no rule for (a per-widget sheet).
    static void apply(QWidget* widget, const StyleBox& style);
    static void set_text_color(QWidget* widget, const QColor& color);

    // Builders.
    QLabel* label(QWidget* parent, const QString& value, int size = 16, const QColor& color = INK);
    QLabel* single_line(QWidget* parent, const QString& value, int size = 16,
                        const QColor& color = INK);
    // A single line with a muted second line under it, painted as one
    // control (a list row's title and detail); its accessible name is
    // "value，detail".
    QLabel* text_pair(QWidget* parent, const QString& value, const QString& detail, int size = 16,
                      int detail_size = 13, const QColor& color = INK,
                      const QColor& detail_color = MUTED);
    QWidget* line(QWidget* parent);
    QWidget* card(QWidget* parent, const QColor& color = WHITE, int padding = 16, int radius = 18,
                  int gap = 10);
    QPushButton* button(QWidget* parent, const QString& title, Action fn, bool primary = false);
    // A switch: a checkable button that shows `text` (its state in words)
    // and is called `name` alone, its state told as a state; `flip` runs
    // when it changes, by a click or by an assistive tool's toggle.
    QPushButton* switch_button(QWidget* parent, const QString& name, const QString& text, bool on,
                               Action flip, bool primary = false);
    QLineEdit* field(QWidget* parent, const QString& hint, int limit, bool secret = false);
    QPushButton* icon_button(QWidget* parent, const QString& title, const QString& asset,
                             Action action);
    void copy_id_button(QWidget* parent, const QString& value);
    RoundedPicture* avatar(QWidget* parent, int index, int pixels = 46);
    RoundedPicture* player_avatar(QWidget* parent, const QJsonObject& person, int pixels = 46);
    QWidget* art_card(QWidget* parent, int min_height);
    void menu_action(QWidget* parent, const QString& title, const QString& icon_name,
                     const QColor& accent, Action action);
    QWidget* divider(QWidget* parent);
    static void wipe(QWidget* parent);
    // Wipes the page, runs `build` to fill it again and shows the result once.
    // `page` is a new, empty container while `build` runs; the old one is
    // hidden at once and destroyed at the end of the frame.
    void rebuild_page(const std::function<void()>& build);
    // A row that depends on nothing but `key`. When the page on show holds a
    // row built under the same key, that row moves to the page being built
    // as it is, so an unchanged row costs a move instead of a rebuild;
    // otherwise `build` appends a new row to `parent` and returns it.
    QWidget* kept(QWidget* parent, const QString& key,
                  const std::function<QWidget*(QWidget*)>& build);
    // A list that builds only the rows near the viewport (LazyList), kept
    // under `key` from the page on show with its controls, so that showing
    // the rows again builds only those that changed. Its rows stand as far
    // apart as the parent's own children.
    LazyList* lazy_list(QWidget* parent, const QString& key);
    void sound(const QString& name);

    // A game's built-in cover (the bomb-plane art or the card art) at `size`
    // with the covers' small rounding; `cover_for` may then replace it.
    RoundedPicture* game_cover(QWidget* parent, const QJsonObject& game, QSize size);

    // Puts `child` last in `parent`'s layout (a column is made when it has none).
    static void append(QWidget* parent, QWidget* child, Qt::Alignment alignment = {});
    static bool is_row(const QWidget* parent);
    bool mobile() const;
    const Theme& theme() const { return *theme_; }
    QFont bold(int size = Theme::DEFAULT_SIZE) const { return theme_->bold_font(size); }

    // The shell.
    void shell(std::function<void()> on_back);
    void apply_safe_area();
    void apply_bottom_inset();
    // One step of the phone's keyboard poll (run every frame, at most every 80 ms).
    void poll_keyboard();
    void tell(const QString& message);
    // Has a screen reader speak `message` without showing it (a new message
    // in the open chat).
    void announce(const QString& message);
    QString status_text() const;
    void confirm(const QString& title, const QString& message, std::function<void()> ok,
                 const QString& yes = QStringLiteral("确定"), std::function<void()> cancel = {});
    void enter_page();
    // The focus on the view's first control (a view change).
    void focus_first_control();
    // Lays the page out now, up to the scroll area's range, rather than over
    // the next turns of the event loop: what reads the range next sees the
    // page as it will be painted.
    void lay_out_page();
    // Puts `content` under the page, where renders leave it in place: moving
    // a long chat thread to each new page would hide and show every row.
    void keep_under_page(QWidget* content);
    void align_indicator(bool animated);
    double page_opacity() const;

    // Hooks for the downloads that replace a preset picture.
    virtual void portrait_for(QWidget* picture, const QJsonObject& person) {
        Q_UNUSED(picture);
        Q_UNUSED(person);
    }
    virtual void cover_for(QWidget* picture, const QJsonObject& game) {
        Q_UNUSED(picture);
        Q_UNUSED(game);
    }

    static constexpr int COLUMN_WIDTH = 560;
    static constexpr int GUTTER = 16;
    static constexpr int TOP_MARGIN = 12;
    static constexpr int BOTTOM_MARGIN = 8;
    static constexpr int POLL_MS = 80;

    PlatformBridge& bridge;
    Environment env;
    SoundPlayer* sounds = nullptr;

    QPointer<ColorRect> shell_background;
    QPointer<QWidget> shell_inset;
    QPointer<QWidget> shell_layout;
    QPointer<QPushButton> back_button;
    QPointer<RoundedPicture> brand_icon;
    QPointer<QLabel> heading;
    QPointer<QLabel> status_label;
    QPointer<QWidget> header_actions;
    QPointer<QLabel> alert;
    QPointer<QLabel> announcer;
    QPointer<QScrollArea> scroller;
    QPointer<QWidget> page_frame;
    QPointer<QWidget> page;
    QPointer<QWidget> composer;
    QPointer<QFrame> nav_panel;
    QPointer<QWidget> nav;
    QPointer<QWidget> nav_indicator;
    QPointer<QWidget> nav_target;
    QRect indicator_destination;
    QPointer<QPropertyAnimation> nav_tween;
    QPointer<QAbstractAnimation> transition;
    QPointer<ConfirmDialog> dialog;
    int ime_height = 0;
    int safe_bottom = 0;
    // Whether the window's own insets (keyboard and navigation bar) are read:
    // phones on Android 11 (API level 30) and later.
    bool window_insets = false;
    qint64 inset_poll_ms = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::function<void()> on_back_;

private:
    QPushButton* make_button(QWidget* parent, const QString& title, Action fn, const QString& kind,
                             std::optional<bool> checked = std::nullopt);
    void install_theme();
    void build_header(QWidget* layout);
    void build_announcer();
    void build_page(QWidget* layout);
    void build_nav(QWidget* layout);
    void start_keyboard_poll();
    double ratio() const;
    QList<QWidget*> view_parts() const;
    QList<QWidget*> focus_stops(bool fields) const;
    QString focused_control() const;
    void refocus(const QString& name);
    QWidget* faded() const;

    std::unique_ptr<Theme> theme_;
    // Rows built with `kept`: those of the page on show, and while a page is
    // being rebuilt, those of the page it replaces that were not taken yet.
    QHash<QString, QPointer<QWidget>> kept_now_;
    QHash<QString, QPointer<QWidget>> kept_before_;
    QPointer<QTimer> keyboard_timer_;
    QPointer<ViewportKeeper> viewport_keeper_;
};
