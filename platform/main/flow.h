#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class Controller;
class Shell;

// What every flow is to the controller: made in start() in a fixed order and
// parented to it, told when the account goes, as the view changes and
// before every render, asked for one step of the back chain, and asked to
// keep and bring back its part of a tab's saved place. A flow reaches the
// controller and the shell through their narrow faces alone.
class Flow : public QObject {
    Q_OBJECT
public:
    explicit Flow(Controller& main);

    // Forgets this account.
    virtual void signed_out() {}
    // On every `go`, before the history moves: `changed` when `target` is
    // another view, `remember` when the move is kept in the history.
    virtual void going(const QString& target, bool changed, bool remember) {
        Q_UNUSED(target);
        Q_UNUSED(changed);
        Q_UNUSED(remember);
    }
    // After a `go` has drawn and entered a view other than the last.
    virtual void entered(const QString& view) { Q_UNUSED(view); }
    // Before every render: `view` is the view being drawn.
    virtual void view_changed(const QString& view) { Q_UNUSED(view); }
    // One step of the back chain; true when it was used.
    virtual bool back() { return false; }
    // Adds this flow's part to a tab's saved place.
    virtual void save_place(QJsonObject& place) const { Q_UNUSED(place); }
    // Takes it back; `place`'s "page" is the view the tab returns to.
    virtual void restore_place(const QJsonObject& place) { Q_UNUSED(place); }

protected:
    Controller& main_;
    Shell& ui_;
};
