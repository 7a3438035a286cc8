#pragma once

#include "core/environment.h"
#include "ui/shell.h"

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
// confirmation dialog and the page and tab motions. Views see it as a Shell.
//
// Views never update controls in place but wipe and build again.
class Ui : public QWidget, public Shell {
    Q_OBJECT
public:
    Ui(PlatformBridge& bridge, const Environment& env, QWidget* parent = nullptr);
    ~Ui() override;

    // Builders.
    QLabel* label(QWidget* parent, const QString& value, int size = 16,
                  const QColor& color = INK) override;
    QLabel* single_line(QWidget* parent, const QString& value, int size = 16,
                        const QColor& color = INK) override;
    QLabel* text_pair(QWidget* parent, const QString& value, const QString& detail, int size = 16,
                      int detail_size = 13, const QColor& color = INK,
                      const QColor& detail_color = MUTED) override;
    QWidget* line(QWidget* parent) override;
    QWidget* card(QWidget* parent, const QColor& color = WHITE, int padding = 16, int radius = 18,
                  int gap = 10) override;
    QPushButton* button(QWidget* parent, const QString& title, Action fn,
                        bool primary = false) override;
    QPushButton* switch_button(QWidget* parent, const QString& name, const QString& text, bool on,
                               Action flip, bool primary = false) override;
    QLineEdit* field(QWidget* parent, const QString& hint, int limit, bool secret = false) override;
    QPushButton* icon_button(QWidget* parent, const QString& title, const QString& asset,
                             Action action) override;
    void copy_id_button(QWidget* parent, const QString& value) override;
    RoundedPicture* avatar(QWidget* parent, int index, int pixels = 46) override;
    RoundedPicture* player_avatar(QWidget* parent, const QJsonObject& person,
                                  int pixels = 46) override;
    QWidget* art_card(QWidget* parent, int min_height) override;
    void menu_action(QWidget* parent, const QString& title, const QString& icon_name,
                     const QColor& accent, Action action) override;
    QWidget* divider(QWidget* parent) override;
    // Wipes the page, runs `build` to fill it again and shows the result once.
    // `page` is a new, empty container while `build` runs; the old one is
    // hidden at once and destroyed at the end of the frame.
    void rebuild_page(const std::function<void()>& build);
    QWidget* kept(QWidget* parent, const QString& key,
                  const std::function<QWidget*(QWidget*)>& build) override;
    LazyList* lazy_list(QWidget* parent, const QString& key) override;
    void sound(const QString& name) override;

    // A game's built-in cover (the bomb-plane art or the card art) at `size`
    // with the covers' small rounding; the cover source may then replace it.
    RoundedPicture* game_cover(QWidget* parent, const QJsonObject& game, QSize size) override;

    bool mobile() const override;
    qreal pixel_ratio() const override { return devicePixelRatioF(); }
    const Theme& theme() const override { return *theme_; }

    // The shell.
    void build_shell(std::function<void()> on_back);
    void apply_safe_area();
    void apply_bottom_inset();
    // One step of the phone's keyboard poll (run every frame, at most every 80 ms).
    void poll_keyboard();
    void tell(const QString& message) override;
    void announce(const QString& message) override;
    QString status_text() const;
    void confirm(const QString& title, const QString& message, std::function<void()> ok,
                 const QString& yes = QStringLiteral("确定"),
                 std::function<void()> cancel = {}) override;
    QWidget* open_confirmation() const override;
    void enter_page();
    // The focus on the view's first control (a view change).
    void focus_first_control();
    // Lays the page out now, up to the scroll area's range, rather than over
    // the next turns of the event loop: what reads the range next sees the
    // page as it will be painted.
    void lay_out_page() override;
    // Puts `content` under the page, where renders leave it in place: moving
    // a long chat thread to each new page would hide and show every row.
    void keep_under_page(QWidget* content) override;
    QWidget* under_page() const override { return page_frame; }
    void align_indicator(bool animated);
    double page_opacity() const;

    QWidget* view_page() const override { return page; }
    QWidget* view_composer() const override { return composer; }
    void show_composer() override;
    QWidget* view_actions() const override { return header_actions; }
    void set_heading(const QString& title) override;
    QWidget* surface() override { return this; }
    QScrollBar* page_scroll_bar() const override;
    QRect page_area() const override;
    QWidget* open_full_screen(const QColor& background) override;
    void close_full_screen(QWidget* screen) override;

    // Where portraits and covers come from: they replace a preset picture
    // once downloaded.
    using PictureSource = std::function<void(QWidget* picture, const QJsonObject& item)>;
    void set_picture_sources(PictureSource portraits, PictureSource covers);
    void portrait_for(QWidget* picture, const QJsonObject& person) override;
    void cover_for(QWidget* picture, const QJsonObject& game);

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
    PictureSource portraits_;
    PictureSource covers_;
    QPointer<ViewportKeeper> viewport_keeper_;
};
