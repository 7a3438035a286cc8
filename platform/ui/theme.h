#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

// The app's look in one place: the default and bold fonts, the palette every
// control inherits and the one style sheet whose rules key on object names
// and the `kit` property that the builders set.
class Theme {
public:
    explicit Theme(bool mobile);

    static const QStringList FAMILIES;
    static constexpr int DEFAULT_SIZE = 16;

    // The first of FAMILIES that the system has (the last one otherwise).
    static QString family();
    // The default font, or the bold one, at `size` pixels.
    QFont font(int size = DEFAULT_SIZE) const;
    QFont bold_font(int size = DEFAULT_SIZE) const;

    QPalette palette(QPalette base) const;
    QString sheet() const { return sheet_; }

    bool mobile() const { return mobile_; }

private:
    QString make_sheet() const;
    QString button_rules() const;
    QString kit_button_rules() const;
    QString field_rules() const;
    QString panel_rules() const;
    QString shell_rules() const;

    bool mobile_;
    QFont font_;
    QFont bold_;
    QString sheet_;
};
