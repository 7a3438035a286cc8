#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class Main;

// What every flow is to the controller: made in start() in a fixed order and
// parented to it, told when the account goes and before every render, asked
// for one step of the back chain, and asked to keep and bring back its part
// of a tab's saved place.
class Flow : public QObject {
    Q_OBJECT
public:
    explicit Flow(Main& main);

    // Forgets this account.
    virtual void signed_out() {}
    // Before every render: `view` is the view being drawn.
    virtual void view_changed(const QString& view) { Q_UNUSED(view); }
    // One step of the back chain; true when it was used.
    virtual bool back() { return false; }
    // Adds this flow's part to a tab's saved place.
    virtual void save_place(QJsonObject& place) const { Q_UNUSED(place); }
    // Takes it back; `place`'s "page" is the view the tab returns to.
    virtual void restore_place(const QJsonObject& place) { Q_UNUSED(place); }

protected:
    Main& main_;
};
