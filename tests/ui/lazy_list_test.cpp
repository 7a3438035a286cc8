/*
 * Puts a LazyList in a real scrolling window and checks that it builds controls just for rows in
 * or near the viewport, while scrolling, updates, keyboard focus and accessibility still work
 * across the whole list. ListWindow owns the widgets, makes the row records and counts in `builds`
 * how often a row's factory has run. Each test hands the list its rows, shows the window, and lets
 * posted events settle after a scroll or key press before it looks again. Rows are found by their
 * button text, which title() makes for both the records and the expectations.
 */
#include "support/accessibility.h"
#include "ui/lazy_list.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

QString title(int index) {
    return QStringLiteral("第 %1 行").arg(index);
}

// A window with a scrolling page whose one content is a lazy list, as the
// app's pages hold theirs.
struct ListWindow {
    // Owns the whole widget tree and must stay the first member, since `area` takes it as parent.
    // `page` starts without a parent and passes to the scroll area in setWidget().
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QScrollArea* area = new QScrollArea(window.get());
    QWidget* page = new QWidget;
    LazyList* list = new LazyList(page);
    // Raised by the row factories, not by the list, so it can be held against the list's own
    // built().
    int builds = 0;

    ListWindow() {
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        area->setWidgetResizable(true);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(list);
        // The stretch takes up spare height when the rows don't fill the page, so the list isn't
        // pulled taller than its content.
        column->addStretch(1);
        area->setWidget(page);
        // The height sets how many rows fit: at 40 pixels plus a gap of 2, about 14 of them.
        window->resize(360, 600);
    }

    // `count` buttons "第 i 行", `height` pixels high (each estimated at
    // `estimate`); `suffix` changes the record of row `changed`.
    QList<LazyList::Row> rows(int count, int height, int estimate = 0, int changed = -1,
                              const QString& suffix = {}) {
        QList<LazyList::Row> out;
        for (int i = 0; i < count; ++i) {
            const QString text = title(i) + (i == changed ? suffix : QString());
            // The key is the index alone, so a changed suffix keeps the row's identity and alters
            // just its record. That is how a test tells an updated row from a new one.
            out.append({QString::number(i),
                        QJsonObject{{u"text"_qs, text}},
                        {},
                        [this, text, height](QWidget* parent) -> QWidget* {
                            // The factory captures `this`, so the ListWindow must outlive the rows
                            // it hands out and must not move while the list holds them.
                            ++builds;
                            auto* button = new QPushButton(text, parent);
                            button->setFixedHeight(height);
                            // Strong focus lets Tab as well as a click reach the button on each
                            // platform, which the keyboard test depends on.
                            button->setFocusPolicy(Qt::StrongFocus);
                            return button;
                        },
                        estimate});
        }
        return out;
    }

    void show() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    static void settle() {
        // Hands out posted events such as layout requests without running the event loop, so a
        // test needs no timed wait between a scroll and its check.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents();
    }
    QScrollBar* bar() const { return area->verticalScrollBar(); }

    // The buttons a user sees: built, shown and at least partly inside the viewport.
    QStringList on_screen() const {
        QStringList seen;
        const QRect viewport = area->viewport()->rect();
        for (QWidget* control : list->controls()) {
            // isVisible() stays true for a control that is merely scrolled away, so the rectangle
            // is moved into viewport coordinates and tested there as well.
            const QRect where(control->mapTo(area->viewport(), QPoint()), control->size());
            if (control->isVisible() && viewport.intersects(where))
                seen << static_cast<QPushButton*>(control)->text();
        }
        return seen;
    }
    QPushButton* control_titled(const QString& text) const {
        // The cast relies on the factories in rows() making nothing but push buttons.
        for (QWidget* control : list->controls())
            if (static_cast<QPushButton*>(control)->text() == text)
                return static_cast<QPushButton*>(control);
        return nullptr;
    }
    int top_in_viewport(const QString& text) const {
        QPushButton* control = control_titled(text);
        // A row without a control gives a value far outside any window, so a position check fails
        // clearly instead of passing by chance near 0.
        return control ? control->mapTo(area->viewport(), QPoint()).y() : -100000;
    }
};

// The accessible names under `face`, as an assistive tool walks the tree.
void names_under(QAccessibleInterface* face, QStringList& names) {
    if (!face)
        return;
    // An invisible node is left out, but its children are still visited, as the walk below doesn't
    // depend on this test.
    if (!face->state().invisible)
        names << face->text(QAccessible::Name);
    for (int i = 0; i < face->childCount(); ++i)
        names_under(face->child(i), names);
}

} // namespace

class LazyListTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::AccessibleEvents::install(); }

    void only_rows_in_and_near_the_viewport_are_built_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("estimate");
        // Rows not built yet count with their estimate: the height is known
        // in full only where the estimate is right.
        QTest::addColumn<bool>("exact");
        QTest::newRow("200 rows, estimated right") << 200 << 40 << true;
        // With an estimate of 0 the list has to judge by rows it has measured. They are all 40
        // high, so the total still comes out right: 2000 * 42 - 2 = 83998.
        QTest::newRow("2000 rows, estimated by the average") << 2000 << 0 << true;
        QTest::newRow("20000 rows, estimated too short") << 20000 << 10 << false;
    }
    void only_rows_in_and_near_the_viewport_are_built() {
        QFETCH(int, count);
        QFETCH(int, estimate);
        QFETCH(bool, exact);
        ListWindow view;
        view.list->set_spacing(2);
        view.list->show_rows(view.rows(count, 40, estimate));
        view.show();
        QVERIFY(view.on_screen().contains(title(0)));
        // Room for the viewport plus twice REACH above and twice below, divided by 42 for a row
        // and its gap, with 4 more for rows cut at the edges. The limit doesn't depend on `count`,
        // which is the point of the test.
        const int limit = (view.area->viewport()->height() + 2 * 2 * LazyList::REACH) / 42 + 4;
        QVERIFY2(view.list->controls().size() <= limit,
                 qPrintable(QString::number(view.list->controls().size())));
        QCOMPARE(view.list->count(), count);

        // At the end the last rows are on screen, measured, and the first ones gone.
        QPointer<QWidget> first = view.list->control(0);
        // Rows measured at the end can change the total height and with it the maximum, so one
        // jump may stop short. Each pass goes to the new end.
        for (int step = 0; step < 3; ++step) {
            view.bar()->setValue(view.bar()->maximum());
            view.settle();
        }
        QVERIFY(view.on_screen().contains(title(count - 1)));
        // 200 rows make 200 * 40 + 199 * 2 = 8398, which is 200 * 42 - 2, because no gap follows
        // the last row.
        if (exact)
            QCOMPARE(view.list->height(), count * 42 - 2);
        // Deferred deletes posted at this event loop level are skipped by a plain
        // sendPostedEvents(), so settle() doesn't carry them out and the type is named here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(view.list->controls().size() <= limit);
        // Counts rows built since the start, including those since dropped. Jumping to the end
        // must not build the thousands of rows passed over.
        QVERIFY(view.builds < 3 * limit);
    }

    void unchanged_rows_keep_their_controls_and_a_changed_one_is_built_again() {
        ListWindow view;
        view.list->show_rows(view.rows(500, 40));
        view.show();
        QPointer<QPushButton> kept = view.control_titled(title(1));
        QVERIFY(kept);
        // Forgets the first showing, so that the counts below belong to the update alone.
        view.builds = 0;
        view.list->show_rows(view.rows(500, 40, 0, 2, u"（新）"_qs));
        view.settle();
        QCOMPARE(view.list->built(), 1);
        QCOMPARE(view.builds, 1);
        // Compares addresses: a new button with the same text would not do, as it would have lost
        // focus and other state.
        QCOMPARE(view.control_titled(title(1)), kept.data());
        QVERIFY(view.on_screen().contains(title(2) + u"（新）"_qs));
        QVERIFY(!view.on_screen().contains(title(2)));
    }

    void rows_measured_above_the_viewport_leave_what_is_read_in_place() {
        // Estimated at 10 pixels, the rows are 50 high: every row built
        // above the viewport grows there while the reader scrolls up.
        ListWindow view;
        view.list->show_rows(view.rows(400, 50, 10));
        view.show();
        view.bar()->setValue(view.bar()->maximum() / 2);
        view.settle();
        const int built = view.builds;
        for (int step = 0; step < 30; ++step) {
            // Takes the second entry rather than the first, which may be cut off at the edge. If
            // there were none, the position would be -100000 both times and the comparison would
            // fail.
            const QString read = view.on_screen().value(1);
            const int before = view.top_in_viewport(read);
            view.bar()->setValue(view.bar()->value() - 37);
            view.settle();
            // Scrolling up by 37 must move the text down by exactly 37. A row above growing from
            // 10 to 50 would add 40 more if the list didn't make up for it.
            QCOMPARE(view.top_in_viewport(read), before + 37);
        }
        // 30 steps of 37 pass 1110 pixels, about 22 rows of 50, so this makes sure that rows
        // really were built on the way.
        QVERIFY(view.builds > built + 10);
    }

    void the_keyboard_reaches_rows_that_were_not_built() {
        ListWindow view;
        view.list->show_rows(view.rows(300, 40));
        view.show();
        view.window->activateWindow();
        // Without an active window QApplication::focusWidget() is null and the key clicks would
        // have no target.
        QVERIFY(QTest::qWaitForWindowActive(view.window.get()));
        view.control_titled(title(0))->setFocus(Qt::TabFocusReason);
        for (int i = 1; i <= 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            // Lets the list catch up before the next key, since the row after this one may not
            // have a control yet.
            view.settle();
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            QVERIFY(focused);
            QCOMPARE(focused->text(), title(i));
            QVERIFY(view.on_screen().contains(title(i)));
        }
        for (int i = 61; i <= 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            view.settle();
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            QVERIFY(focused);
            QCOMPARE(focused->text(), title(i));
            QVERIFY(view.on_screen().contains(title(i)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(static_cast<QPushButton*>(QApplication::focusWidget())->text(), title(99));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(static_cast<QPushButton*>(QApplication::focusWidget())->text(), title(98));
    }

    void rows_on_screen_are_reachable_by_a_screen_reader() {
        ListWindow view;
        view.list->show_rows(view.rows(1000, 40));
        view.show();
        QStringList heard;
        names_under(QAccessible::queryAccessibleInterface(view.window.get()), heard);
        // Compares whole names, so "第 1 行" isn't taken as heard because "第 11 行" was.
        for (const QString& seen : view.on_screen())
            QVERIFY2(heard.contains(seen), qPrintable(seen));
        QVERIFY(!heard.contains(title(999)));
        // Scrolled to the end, the last rows are there to be read.
        for (int step = 0; step < 2; ++step) {
            view.bar()->setValue(view.bar()->maximum());
            view.settle();
        }
        heard.clear();
        names_under(QAccessible::queryAccessibleInterface(view.window.get()), heard);
        QVERIFY(heard.contains(title(999)));
        QVERIFY(!heard.contains(title(0)));
    }
};

QTEST_MAIN(LazyListTest)
#include "lazy_list_test.moc"
