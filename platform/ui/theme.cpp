#include "theme.h"

#include "palette.h"
#include "style_box.h"

#include <QFontDatabase>

namespace {

QString block(const QString& selector, const QString& declarations) {
    return selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
}

QString text_color(const QColor& color) {
    return QStringLiteral("color: %1;").arg(css_color(color));
}

} // namespace

const QStringList Theme::FAMILIES = {
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
    QStringLiteral("Noto Sans CJK"), QStringLiteral("Droid Sans Fallback"),
    QStringLiteral("Arial")};

QString Theme::family() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : FAMILIES)
        if (installed.contains(name, Qt::CaseInsensitive))
            return name;
    return FAMILIES.last();
}

Theme::Theme(bool mobile) : mobile_(mobile) {
    const QString first = family();
    font_.setFamilies(FAMILIES.mid(FAMILIES.indexOf(first)));
    font_.setPixelSize(DEFAULT_SIZE);
    bold_ = font_;
    bold_.setWeight(QFont::Bold);
    sheet_ = make_sheet();
}

QFont Theme::font(int size) const {
    QFont out = font_;
    out.setPixelSize(size);
    return out;
}

QFont Theme::bold_font(int size) const {
    QFont out = bold_;
    out.setPixelSize(size);
    return out;
}

QPalette Theme::palette(QPalette base) const {
    base.setColor(QPalette::WindowText, Palette::INK);
    base.setColor(QPalette::Text, Palette::INK);
    base.setColor(QPalette::ButtonText, Palette::BLUE);
    base.setColor(QPalette::PlaceholderText, Palette::MUTED);
    base.setColor(QPalette::Disabled, QPalette::ButtonText, Palette::MUTED);
    base.setColor(QPalette::Base, Palette::WHITE);
    base.setColor(QPalette::Window, Palette::PAPER);
    base.setColor(QPalette::Highlight, Palette::BLUE);
    base.setColor(QPalette::HighlightedText, Palette::WHITE);
    base.setColor(QPalette::ToolTipBase, Palette::WHITE);
    base.setColor(QPalette::ToolTipText, Palette::INK);
    return base;
}

QString Theme::make_sheet() const {
    return button_rules() + kit_button_rules() + field_rules() + panel_rules() + shell_rules();
}

QString Theme::button_rules() const {
    // The look of buttons the builders do not style themselves.
    QString out = block(QStringLiteral("QPushButton"),
                        StyleBox{Palette::TINT, 10, 8}.declarations() + text_color(Palette::BLUE) +
                            QStringLiteral(" border: 1px solid transparent;"));
    out += block(QStringLiteral("QPushButton:focus"),
                 QStringLiteral("border: 1px solid %1;").arg(css_color(Palette::BLUE)));
    out += block(QStringLiteral("QPushButton:disabled"), text_color(Palette::MUTED));
    return out;
}

QString Theme::kit_button_rules() const {
    struct Kind {
        QString name;
        QColor normal, hover, pressed, text;
    };
    const Kind kinds[] = {
        {QStringLiteral("primary"), Palette::BLUE, Palette::PRIMARY_HOVER, Palette::PRIMARY_PRESSED,
         Palette::WHITE},
        {QStringLiteral("secondary"), Palette::TINT, Palette::SECONDARY_HOVER,
         Palette::SECONDARY_PRESSED, Palette::BLUE},
    };
    QString out;
    for (const Kind& kind : kinds) {
        const QString selector = QStringLiteral("QPushButton[kit=\"%1\"]").arg(kind.name);
        out +=
            block(selector, StyleBox{kind.normal, 12, 10}.declarations() + text_color(kind.text) +
                                QStringLiteral(" border: 1px solid transparent;"));
        // Phones have no pointer to hover with: the rule is left out there.
        if (!mobile_)
            out += block(selector + QStringLiteral(":hover"),
                         QStringLiteral("background: %1;").arg(css_color(kind.hover)));
        out += block(selector + QStringLiteral(":pressed"),
                     QStringLiteral("background: %1;").arg(css_color(kind.pressed)));
        out += block(selector + QStringLiteral(":disabled"),
                     QStringLiteral("background: %1; ").arg(css_color(Palette::DISABLED)) +
                         text_color(Palette::MUTED));
    }
    const QString ring =
        QStringLiteral("border: 1px solid %1;").arg(css_color(Palette::FOCUS_RING));
    out += block(QStringLiteral("QPushButton[kit=\"primary\"]:focus, "
                                "QPushButton[kit=\"secondary\"]:focus, "
                                "QPushButton[kit=\"icon\"]:focus, QPushButton[kit=\"menu\"]:focus"),
                 ring);
    out += block(QStringLiteral("QPushButton[kit=\"icon\"]"), QStringLiteral("padding: 0px;"));

    // Menu rows: transparent, tinted when pressed (and hovered on desktop).
    const QString menu = QStringLiteral("QPushButton[kit=\"menu\"]");
    out += block(menu, StyleBox{Qt::transparent, 8, 4}.declarations() + text_color(Palette::INK) +
                           QStringLiteral(" text-align: left; border: 1px solid transparent;"));
    out += block(menu + QStringLiteral(":pressed") +
                     (mobile_ ? QString() : QStringLiteral(", ") + menu + QStringLiteral(":hover")),
                 QStringLiteral("background: %1;").arg(css_color(Palette::TINT)));

    // Navigation tabs (their look is set by the navigation bar).
    out += block(QStringLiteral("QPushButton[kit=\"tab\"], QPushButton[kit=\"tab\"]:pressed, "
                                "QPushButton[kit=\"tab\"]:hover"),
                 StyleBox{Qt::transparent, 14, 4}.declarations() +
                     QStringLiteral(" border: 1px solid transparent;"));

    // The confirmation dialog's confirm button.
    const QString confirm = QStringLiteral("QPushButton[kit=\"confirm\"]");
    out += block(confirm + QStringLiteral(", ") + confirm + QStringLiteral(":pressed, ") + confirm +
                     QStringLiteral(":hover"),
                 StyleBox{Palette::BLUE, 10, 8}.declarations() + text_color(Palette::WHITE) +
                     QStringLiteral(" border: 1px solid transparent;"));
    out += block(confirm + QStringLiteral(":focus"),
                 QStringLiteral("border: 1px solid %1;").arg(css_color(Palette::FOCUS_RING)));

    // The copy button on the blue art card: white with a little alpha.
    const QString copy = QStringLiteral("QPushButton#copy_id");
    out += block(copy, StyleBox{QColor(255, 255, 255, 0), 10, 4}.declarations() +
                           QStringLiteral(" border: 1px solid transparent;"));
    if (!mobile_)
        out += block(copy + QStringLiteral(":hover"),
                     QStringLiteral("background: rgba(255, 255, 255, 0.14);"));
    out += block(copy + QStringLiteral(":pressed"),
                 QStringLiteral("background: rgba(255, 255, 255, 0.22);"));
    out += block(copy + QStringLiteral(":focus"), QStringLiteral("border: 1px solid #ffffff;"));
    return out;
}

QString Theme::field_rules() const {
    QString out = block(QStringLiteral("QLineEdit[kit=\"field\"]"),
                        StyleBox{Palette::FIELD_IDLE, 12, 12, Palette::LINE}.declarations() +
                            text_color(Palette::INK));
    out += block(QStringLiteral("QLineEdit[kit=\"field\"]:focus"),
                 QStringLiteral("background: %1; border: 1px solid %2;")
                     .arg(css_color(Palette::WHITE), css_color(Palette::BLUE)));
    out += block(QStringLiteral("QTextEdit:focus, QPlainTextEdit:focus"),
                 QStringLiteral("border: 1px solid %1;").arg(css_color(Palette::BLUE)));
    return out;
}

QString Theme::panel_rules() const {
    const StyleBox panel{Palette::WHITE, 16, 14, Palette::LINE};
    QString out = panel.rule(QStringLiteral("QDialog, QFrame[kit=\"panel\"]"));
    out += panel.rule(QStringLiteral("QMenu"))
               .replace(QStringLiteral(" }"),
                        QStringLiteral(" ") + text_color(Palette::INK) + QStringLiteral(" }"));
    out += block(QStringLiteral("QMenu::item:selected"),
                 StyleBox{Palette::TINT, 8, 5}.declarations() + text_color(Palette::BLUE));
    out += block(QStringLiteral("QFrame[kit=\"card\"]"),
                 QStringLiteral("background: %1; border: 1px solid %2; border-radius: 18px;")
                     .arg(css_color(Palette::WHITE), css_color(Palette::LINE)));
    out += block(QStringLiteral("QFrame[kit=\"divider\"]"),
                 QStringLiteral("background: %1; border: none;").arg(css_color(Palette::LINE)));
    return out;
}

QString Theme::shell_rules() const {
    QString out =
        block(QStringLiteral("QLabel#alert"), StyleBox{Palette::TINT, 12, 10}.declarations());
    out += StyleBox{Palette::WHITE, 20, 5, Palette::LINE}.rule(QStringLiteral("QFrame#nav_panel"));
    out += StyleBox{Palette::TINT, 15, 0}.rule(QStringLiteral("QWidget#nav_indicator"));
    out += block(QStringLiteral("QScrollArea#scroller"),
                 QStringLiteral("background: transparent; border: none;"));
    out += block(QStringLiteral("QScrollArea#scroller QScrollBar:vertical"),
                 QStringLiteral("background: transparent; border: none; border-radius: 2px; "
                                "width: 8px; margin: 2px;"));
    out += block(QStringLiteral("QScrollArea#scroller QScrollBar::handle:vertical, "
                                "QScrollArea#scroller QScrollBar::handle:vertical:hover, "
                                "QScrollArea#scroller QScrollBar::handle:vertical:pressed"),
                 QStringLiteral("background: %1; border-radius: 2px; min-height: 24px;")
                     .arg(css_color(Palette::SCROLL_GRABBER)));
    out += block(QStringLiteral("QScrollArea#scroller QScrollBar::add-line:vertical, "
                                "QScrollArea#scroller QScrollBar::sub-line:vertical, "
                                "QScrollArea#scroller QScrollBar::add-page:vertical, "
                                "QScrollArea#scroller QScrollBar::sub-page:vertical"),
                 QStringLiteral("background: transparent; border: none; height: 0px;"));
    return out;
}
