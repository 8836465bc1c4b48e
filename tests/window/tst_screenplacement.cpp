// Where a window comes back to after a full screen among monitors that may have come, gone or moved meanwhile, and
// where a box over a full-screen window stands: plain values, one row a desktop.
#include "vrek/window/screenplacement.h"

#include <QtTest>

using Place = ScreenPlacement::Place;
using Screen = ScreenPlacement::Screen;

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(QList<Screen>)

namespace {
// A monitor with a panel of 40 pixels along its bottom.
Screen monitor(const QString &name, const QRect &area)
{
    return { name, area, area.adjusted(0, 0, 0, -40) };
}

const QRect leftArea(0, 0, 1366, 768);
const QRect rightArea(1366, 0, 1920, 1080);

Place placed(const QString &screen, const QRect &screenArea, const QRect &normal, bool maximized)
{
    Place place;
    place.screen = screen;
    place.screenGeometry = screenArea;
    place.normal = normal;
    place.maximized = maximized;
    return place;
}
} // namespace

namespace QTest {
template<>
char *toString(const Place &place)
{
    return qstrdup(QStringLiteral("%1 %2,%3 %4x%5 in %6,%7 %8x%9%10")
                       .arg(place.screen)
                       .arg(place.normal.x())
                       .arg(place.normal.y())
                       .arg(place.normal.width())
                       .arg(place.normal.height())
                       .arg(place.screenGeometry.x())
                       .arg(place.screenGeometry.y())
                       .arg(place.screenGeometry.width())
                       .arg(place.screenGeometry.height())
                       .arg(place.maximized ? " maximised" : "")
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TestScreenPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placeBack_data();
    void placeBack();
    void boxOnScreen_data();
    void boxOnScreen();
};

void TestScreenPlacement::placeBack_data()
{
    QTest::addColumn<Place>("before");
    QTest::addColumn<QList<Screen>>("screens"); // as they are at the unlock, the primary one first
    QTest::addColumn<Place>("expected");

    const QList<Screen> both { monitor("A", leftArea), monitor("B", rightArea) };
    const Place onRight = placed("B", rightArea, QRect(1500, 100, 1000, 700), false);
    QTest::newRow("placed on the second, both there") << onRight << both << onRight;
    const Place maximisedLeft = placed("A", leftArea, QRect(100, 50, 1000, 600), true);
    QTest::newRow("maximised on the first, both there") << maximisedLeft << both << maximisedLeft;
    // Moved maximised to the second, its normal place is still on the first: it comes back on the second.
    QTest::newRow("maximised on the second, its normal place on the first")
        << placed("B", rightArea, QRect(100, 50, 1000, 600), true) << both
        << placed("B", rightArea, QRect(1366, 50, 1000, 600), true);
    const Place across = placed("A", leftArea, QRect(1000, 100, 800, 500), false);
    QTest::newRow("placed across both, not maximised") << across << both << across;
    // The first monitor went: the second closed up to the left edge, the window moved with it.
    QTest::newRow("its monitor moved") << onRight << QList<Screen> { monitor("B", QRect(0, 0, 1920, 1080)) }
                                       << placed("B", QRect(0, 0, 1920, 1080), QRect(134, 100, 1000, 700), false);
    // Its monitor went: onto the primary one, within what it leaves to windows.
    QTest::newRow("its monitor went") << onRight << QList<Screen> { monitor("A", leftArea) }
                                      << placed("A", leftArea, QRect(134, 28, 1000, 700), false);
    QTest::newRow("its monitor went, larger than the one left")
        << placed("B", rightArea, QRect(1400, 20, 1800, 1000), true) << QList<Screen> { monitor("A", leftArea) }
        << placed("A", leftArea, QRect(0, 0, 1366, 728), true);
    // Known by its place when its name changed (a driver that names outputs anew).
    QTest::newRow("renamed where it stood") << onRight << QList<Screen> { monitor("A", leftArea), monitor("C", rightArea) }
                                            << placed("C", rightArea, QRect(1500, 100, 1000, 700), false);
    QTest::newRow("no monitors told") << onRight << QList<Screen> {} << onRight;
}

void TestScreenPlacement::placeBack()
{
    QFETCH(Place, before);
    QFETCH(QList<Screen>, screens);
    QFETCH(Place, expected);
    QCOMPARE(ScreenPlacement::placeBack(before, screens), expected);
}

void TestScreenPlacement::boxOnScreen_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("on the screen already") << QRect(1500, 200, 400, 300) << rightArea << QRect(1500, 200, 400, 300);
    QTest::newRow("on the other monitor") << QRect(200, 200, 400, 300) << rightArea << QRect(2126, 390, 400, 300);
    QTest::newRow("across both") << QRect(1200, 200, 400, 300) << rightArea << QRect(2126, 390, 400, 300);
    QTest::newRow("larger than the screen") << QRect(1400, 0, 1500, 900) << leftArea << QRect(0, 0, 1366, 768);
    QTest::newRow("no screen known") << QRect(200, 200, 400, 300) << QRect() << QRect(200, 200, 400, 300);
}

void TestScreenPlacement::boxOnScreen()
{
    QFETCH(QRect, box);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    QCOMPARE(ScreenPlacement::boxOnScreen(box, screen), expected);
}

QTEST_GUILESS_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
