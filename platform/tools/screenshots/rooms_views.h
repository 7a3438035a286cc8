#pragma once

#include <QString>

class Main;

// The rooms' screenshot views: home with one or two catalog games and with a
// download running, the rules view, and rooms as host, as guest, full and in
// a match. rooms_view fills the catalog and the snapshot for `name` and
// answers the app view to show ("" when `name` is not one of these);
// rooms_view_shown adds what only exists once the view is up.
QString rooms_view(Main& main, const QString& name);
void rooms_view_shown(Main& main, const QString& name);
