/*
 * Feeds the crop widget mouse, wheel, touch, trackpad and slider input and compares the square it
 * selects, in photo pixels, and its zoom. Canvas fixes the widget's size so that the frame is 400
 * px wide, and every expected number follows from that. A photo with short side s shows s / 400
 * photo pixels per screen pixel at zoom 1, and that divided by the zoom beyond it. Input sent as
 * plain events needs no visible window; touch tests call Canvas::show() first.
 */
#include "avatar_crop/avatar_crop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

// 424 x 524: the frame is 400 px square at (12, 62), centred on (212, 262).
constexpr QPointF MIDDLE(212, 262);

// Only the size matters to these tests, so one flat colour will do.
QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    return image;
}

// A crop widget with a photo loaded, and the input the tests send to it. An empty `previous` means
// that no earlier square is restored.
struct Canvas {
    std::unique_ptr<AvatarCrop> crop = std::make_unique<AvatarCrop>();
    explicit Canvas(QSize photo_size, QRect previous = {}) {
        // This size gives the frame that MIDDLE and the expected selections are worked out from.
        crop->resize(424, 524);
        crop->configure(photo(photo_size.width(), photo_size.height()), previous);
    }
    // Touches are delivered through the window, so a touch test shows it.
    void show() {
        crop->show();
        QVERIFY(QTest::qWaitForWindowExposed(crop.get()));
    }
    // `at` serves as both local and window position, as the widget is its own window. sendEvent
    // returns after the widget has handled the event, so the result can be read at once.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::MouseEventSource source = Qt::MouseEventNotSynthesized) {
        QMouseEvent event(type, at, at, crop->mapToGlobal(at), button, held, Qt::NoModifier,
                          source);
        QApplication::sendEvent(crop.get(), &event);
    }
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A move names no button of its own, only the one held. The whole distance comes in a
        // single step.
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // A delta of 120 is one notch of an ordinary wheel.
    void wheel(QPointF at, int delta) {
        QWheelEvent event(at, crop->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(crop.get(), &event);
    }
};

using Gesture = std::function<void(Canvas&)>;

} // namespace

// The touch device is made once and shared by the touch tests; each of them presses its fingers on
// a new Canvas.
class AvatarCropTest : public QObject {
    Q_OBJECT

    QPointingDevice* touchscreen_ = QTest::createTouchDevice();

private slots:
    // Most rows use an 800 x 600 photo: at zoom 1 the square has side 600 and one screen pixel
    // covers 600 / 400 = 1.5 photo pixels.
    void gestures_select_exact_squares_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<double>("zoom");
        QTest::addRow("untouched landscape: the largest centred square")
            << QSize(800, 600) << Gesture([](Canvas&) {}) << QRect(100, 0, 600, 600) << 1.0;
        QTest::addRow("untouched portrait")
            << QSize(600, 800) << Gesture([](Canvas&) {}) << QRect(0, 100, 600, 600) << 1.0;
        // 40 x 1.5 = 60. The photo follows the pointer to the left, so the square moves right,
        // from 100 to 160.
        QTest::addRow("drag left by 40 px pans 60 photo px")
            << QSize(800, 600)
            << Gesture([](Canvas& c) { c.drag(MIDDLE, MIDDLE - QPointF(40, 0)); })
            << QRect(160, 0, 600, 600) << 1.0;
        // 300 x 1.5 = 450 would put the square's left edge at -350; it stops at 0.
        QTest::addRow("drag past the edge stops at the frame")
            << QSize(800, 600)
            << Gesture([](Canvas& c) { c.drag(MIDDLE, MIDDLE + QPointF(300, 0)); })
            << QRect(0, 0, 600, 600) << 1.0;
        // The square is as tall as the photo at zoom 1, so there is no room to move up or down.
        QTest::addRow("vertical drag at zoom 1 changes nothing on a landscape photo")
            << QSize(800, 600)
            << Gesture([](Canvas& c) { c.drag(MIDDLE, MIDDLE + QPointF(0, 90)); })
            << QRect(100, 0, 600, 600) << 1.0;
        // The pointer is over photo point (250, 150), which must stay there. The side becomes 600
        // / 1.15 = 521.7, rounded to 522, and the centre moves to 250 + 150 / 1.15 = 380.43. Half
        // of 522 to the left of it is 119.43, so 119.
        QTest::addRow("wheel up about a point") << QSize(800, 600) << Gesture([](Canvas& c) {
            c.wheel(MIDDLE - QPointF(100, 100), 120);
        }) << QRect(119, 19, 522, 522) << 1.15;
        QTest::addRow("wheel down at zoom 1 stays at 1")
            << QSize(800, 600) << Gesture([](Canvas& c) { c.wheel(MIDDLE, -120); })
            << QRect(100, 0, 600, 600) << 1.0;
        QTest::addRow("slider zooms about the frame centre")
            << QSize(800, 600) << Gesture([](Canvas& c) { c.crop->slider_zoom(2); })
            << QRect(250, 150, 300, 300) << 2.0;
        // 40 is cut to the ceiling of 6, which leaves a side of 600 / 6 = 100.
        QTest::addRow("slider is limited to the zoom ceiling")
            << QSize(800, 600) << Gesture([](Canvas& c) { c.crop->slider_zoom(40); })
            << QRect(350, 250, 100, 100) << 6.0;
        // Dragging the photo down and right moves the square up and left. At zoom 3 its side is
        // 200, so it can now move both ways and ends at (0, 0).
        QTest::addRow("zoomed in, a drag to the corner stops at the photo's corner")
            << QSize(800, 600) << Gesture([](Canvas& c) {
                   c.crop->slider_zoom(3);
                   c.drag(MIDDLE, MIDDLE + QPointF(2000, 2000));
               })
            << QRect(0, 0, 200, 200) << 3.0;
        // The ceiling is lower for a tiny photo: at zoom 4 a side of 4 is down to one pixel, so 10
        // is cut to 4 and not to 6. The corner at 2 - 0.5 = 1.5 rounds to 2.
        QTest::addRow("a tiny photo never selects less than one pixel")
            << QSize(4, 4) << Gesture([](Canvas& c) { c.crop->slider_zoom(10); })
            << QRect(2, 2, 1, 1) << 4.0;
        // The system may send mouse events for a touch the widget has already handled. Following
        // these too would pan twice; here the same 40 px drag as above must leave the square at
        // 100.
        QTest::addRow("mouse events made from touches are ignored")
            << QSize(800, 600) << Gesture([](Canvas& c) {
                   c.mouse(QEvent::MouseButtonPress, MIDDLE, Qt::LeftButton, Qt::LeftButton,
                           Qt::MouseEventSynthesizedBySystem);
                   c.mouse(QEvent::MouseMove, MIDDLE - QPointF(40, 0), Qt::NoButton, Qt::LeftButton,
                           Qt::MouseEventSynthesizedBySystem);
               })
            << QRect(100, 0, 600, 600) << 1.0;
        QTest::addRow("reset after a zoom") << QSize(800, 600) << Gesture([](Canvas& c) {
            c.crop->slider_zoom(3);
            c.crop->reset();
        }) << QRect(100, 0, 600, 600) << 1.0;
    }
    void gestures_select_exact_squares() {
        QFETCH(QSize, photo);
        QFETCH(Gesture, gesture);
        QFETCH(QRect, selection);
        QFETCH(double, zoom);
        Canvas canvas(photo);
        gesture(canvas);
        QCOMPARE(canvas.crop->selection(), selection);
        QCOMPARE(canvas.crop->zoom(), zoom);
        // Whatever the gesture, the square must lie wholly within the photo, or there would be
        // nothing to cut out at its edge.
        const QRect inside(QPoint(0, 0), photo);
        QVERIFY(inside.contains(canvas.crop->selection()));
    }

    void wheel_zoom_keeps_the_photo_point_under_the_pointer() {
        Canvas canvas(QSize(800, 600));
        const QPointF pointer = MIDDLE + QPointF(-60, 40);
        // Turns the pointer's place on screen into a photo point: its distance from the frame's
        // centre times the photo pixels per screen pixel. At zoom 1 the offset (-60, 40) becomes
        // (-90, 60), so the point is (310, 360).
        auto under = [&](const AvatarCrop& crop) {
            const double u = crop.short_side() / crop.frame().width();
            return crop.center() + (pointer - crop.frame().center()) * u / crop.zoom();
        };
        const QPointF before = under(*canvas.crop);
        canvas.wheel(pointer, 120);
        canvas.wheel(pointer, 120);
        QCOMPARE(canvas.crop->zoom(), 1.15 * 1.15);
        // The margin allows for floating-point rounding only. The centre ends near (378, 315),
        // well clear of the photo's edges, so no limit shifts the point.
        QVERIFY((under(*canvas.crop) - before).manhattanLength() < 1e-9);
    }

    void the_photo_never_uncovers_the_frame() {
        // Every zoom from 1 to the ceiling, dragged hard toward each edge.
        for (double zoom = 1; zoom <= 6; zoom += 0.37)
            for (QPointF push : {QPointF(5000, 0), QPointF(-5000, 0), QPointF(0, 5000),
                                 QPointF(0, -5000), QPointF(3000, -3000)}) {
                // A new widget for each push, so that every drag starts from the centre.
                Canvas canvas(QSize(1000, 700));
                canvas.crop->slider_zoom(zoom);
                canvas.drag(MIDDLE, MIDDLE + push);
                const QRect chosen = canvas.crop->selection();
                QVERIFY(QRect(0, 0, 1000, 700).contains(chosen));
                // Half the square's side before rounding. The checks on the centre catch a small
                // overrun that rounding to whole pixels in selection() could hide. At zoom 1 it is
                // 350, which pins the vertical centre to exactly 350.
                const double half = canvas.crop->short_side() / canvas.crop->zoom() / 2;
                QVERIFY(canvas.crop->center().x() >= half &&
                        canvas.crop->center().x() <= 1000 - half);
                QVERIFY(canvas.crop->center().y() >= half &&
                        canvas.crop->center().y() <= 700 - half);
            }
    }

    // The zoom is worked back from the square: short side 600 over side 100 is 6, just at the
    // ceiling. The centre is 50 + 100 / 2 = 100, where the integer QRect::center() would give 99.
    void a_previous_square_is_shown_again() {
        Canvas canvas(QSize(600, 800), QRect(50, 50, 100, 100));
        QCOMPARE(canvas.crop->zoom(), 6.0);
        QCOMPARE(canvas.crop->center(), QPointF(100, 100));
        QCOMPARE(canvas.crop->selection(), QRect(50, 50, 100, 100));
    }

    // The preview's longer side is held to 1536: 3000 x 2000 shrinks by 0.512 to 1536 x 1024. The
    // selection still counts in pixels of the full photo, so zoom 2.5 gives a side of 2000 / 2.5 =
    // 800. A photo exactly 1536 wide is left as it is.
    void a_large_photo_is_drawn_reduced_but_selected_at_full_size() {
        Canvas large(QSize(3000, 2000));
        QCOMPARE(large.crop->preview_size(), QSize(1536, 1024));
        QCOMPARE(large.crop->selection(), QRect(500, 0, 2000, 2000));
        large.crop->slider_zoom(2.5);
        QCOMPARE(large.crop->selection(), QRect(1100, 600, 800, 800));
        Canvas small(QSize(1536, 1000));
        QCOMPARE(small.crop->preview_size(), QSize(1536, 1000));
    }

    void pinch_zooms_about_the_fingers_midpoint() {
        Canvas canvas(QSize(800, 600));
        canvas.show();
        // Each touchEvent statement is one touch report, sent when its temporary object goes at
        // the end of the statement. Both fingers must therefore be pressed in the same one.
        QTest::touchEvent(canvas.crop.get(), touchscreen_)
            .press(0, QPoint(162, 262))
            .press(1, QPoint(262, 262));
        // The distance grows from 100 to 150, so the zoom is 1.5. The midpoint also moves 25 px
        // right, and the photo goes with it: at this zoom that is 25 photo pixels, which puts the
        // centre at 375 and the left edge at 375 - 200 = 175.
        QTest::touchEvent(canvas.crop.get(), touchscreen_).stationary(0).move(1, QPoint(312, 262));
        QCOMPARE(canvas.crop->zoom(), 1.5);
        QCOMPARE(canvas.crop->selection(), QRect(175, 100, 400, 400));
    }

    // The zoom is a ratio of distances, and a starting distance of 0 gives none. The first usable
    // distance, 50, only becomes the new start; the next move to 100 then doubles the zoom.
    void fingers_closer_than_a_pixel_do_not_pinch_until_they_separate() {
        Canvas canvas(QSize(800, 600));
        canvas.show();
        QTest::touchEvent(canvas.crop.get(), touchscreen_)
            .press(0, QPoint(212, 262))
            .press(1, QPoint(212, 262));
        QTest::touchEvent(canvas.crop.get(), touchscreen_).stationary(0).move(1, QPoint(262, 262));
        QCOMPARE(canvas.crop->zoom(), 1.0);
        QCOMPARE(canvas.crop->selection(), QRect(100, 0, 600, 600));
        QTest::touchEvent(canvas.crop.get(), touchscreen_).stationary(0).move(1, QPoint(312, 262));
        QCOMPARE(canvas.crop->zoom(), 2.0);
    }

    // With three fingers down, moves change nothing. When one lifts, the pinch starts afresh from
    // where the other two are: they stand 200 apart by then, so moving to 300 gives 1.5 and the
    // distance covered meanwhile does not count.
    void a_third_finger_stops_pinching_and_panning() {
        Canvas canvas(QSize(800, 600));
        canvas.show();
        QTest::touchEvent(canvas.crop.get(), touchscreen_)
            .press(0, QPoint(162, 262))
            .press(1, QPoint(262, 262))
            .press(2, QPoint(212, 400));
        QTest::touchEvent(canvas.crop.get(), touchscreen_)
            .stationary(0)
            .stationary(2)
            .move(1, QPoint(362, 262));
        QCOMPARE(canvas.crop->zoom(), 1.0);
        QTest::touchEvent(canvas.crop.get(), touchscreen_)
            .stationary(0)
            .stationary(1)
            .release(2, QPoint(212, 400));
        QTest::touchEvent(canvas.crop.get(), touchscreen_).stationary(0).move(1, QPoint(462, 262));
        QCOMPARE(canvas.crop->zoom(), 1.5);
    }

    // The same 40 px as the mouse drag in the table, with the same result.
    void one_finger_pans() {
        Canvas canvas(QSize(800, 600));
        canvas.show();
        QTest::touchEvent(canvas.crop.get(), touchscreen_).press(0, MIDDLE.toPoint());
        QTest::touchEvent(canvas.crop.get(), touchscreen_)
            .move(0, (MIDDLE - QPointF(40, 0)).toPoint());
        QCOMPARE(canvas.crop->selection(), QRect(160, 0, 600, 600));
    }

    void trackpad_magnify_zooms_about_its_position_unless_a_finger_is_down() {
        Canvas canvas(QSize(800, 600));
        canvas.show();
        // The value is the relative change, so 0.5 multiplies the zoom by 1.5.
        auto magnify = [&](double value) {
            QNativeGestureEvent event(Qt::ZoomNativeGesture,
                                      QPointingDevice::primaryPointingDevice(), 2, MIDDLE, MIDDLE,
                                      canvas.crop->mapToGlobal(MIDDLE), value, {});
            QApplication::sendEvent(canvas.crop.get(), &event);
        };
        magnify(0.5);
        QCOMPARE(canvas.crop->zoom(), 1.5);
        // The finger lies above the frame but within the widget, which is enough to hold off the
        // trackpad.
        QTest::touchEvent(canvas.crop.get(), touchscreen_).press(0, QPoint(20, 20));
        magnify(0.5);
        QCOMPARE(canvas.crop->zoom(), 1.5);
    }

    // One signal for each of the three actions. The drag reports as well, although the zoom stays
    // at 2, so a listener must expect the same value twice.
    void every_change_reports_its_zoom() {
        Canvas canvas(QSize(800, 600));
        QSignalSpy spy(canvas.crop.get(), &AvatarCrop::zoom_changed);
        canvas.crop->slider_zoom(2);
        canvas.drag(MIDDLE, MIDDLE + QPointF(10, 0));
        canvas.crop->reset();
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(0).toDouble(), 2.0);
        QCOMPARE(spy.at(1).at(0).toDouble(), 2.0);
        QCOMPARE(spy.at(2).at(0).toDouble(), 1.0);
    }
};

// The widgets under test need the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(AvatarCropTest)
#include "avatar_crop_test.moc"
