#pragma once

#include <QString>
#include <functional>
#include <vector>

class Ui;

// Pages shaped like the app's views at realistic sizes, built with the kit's
// builders in the order the views build them. When a view's real page
// builder lands, replace its entry's `build` with a call of that builder on
// a Main filled with the same fixture (for example
// `main.state = fixture; main.go(u"home"_qs);`), and the bench measures the
// real view instead.
struct PageShape {
    QString name;
    std::function<void(Ui&)> build;
};

std::vector<PageShape> view_pages();
