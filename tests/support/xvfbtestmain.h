#ifndef XVFBTESTMAIN_H
#define XVFBTESTMAIN_H

// The main() of a test that needs a real X window: an Xvfb of its own with a window manager on it (TAVI_TEST_WM's,
// openbox unless set), started before the QApplication connects to it and stopped after the application is gone.
// TAVI_TEST_SESSION's desktop session (a KDE or GNOME one, see XvfbDisplay::Session) gives the test and the
// programs it starts that session's environment. Used like QTEST_MAIN; VREK_XVFB_TEST_MAIN_SCREENS gives the sizes
// of the X screens, each a QScreen of its own (a braced list of QSize); VREK_XVFB_DESKTOP_TEST_MAIN runs on the
// monitors TAVI_TEST_SCREEN names (one of 1920x1080 unless set; "1366x768+1920x1080" two side by side, see
// XvfbDisplay), for the tests CTest runs at several sizes; VREK_XVFB_TEST_MAIN_BARE runs on a server without a window
// manager. The test reaches the display through vrekTestDisplay(). From the test's start on, what other threads log
// goes beside QtTest's log, not into it (threadlog.h): the program's threads log all through a desktop test.
#include "tests/support/threadlog.h"
#include "tests/support/xvfbdisplay.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <cstdio>

inline XvfbDisplay *&vrekTestDisplay()
{
    static XvfbDisplay *display = nullptr;
    return display;
}

// The X window of the widget's top-level, and whether the manager gave it a _NET_WM_STATE atom.
inline quint32 windowIdOf(const QWidget *widget)
{
    // The window's own id: Debian's Qt gives a window a new X window when it is shown again after its stay-on-top
    // hint changed, and the widget keeps the old id.
    const QWidget *top = widget->window();
    const QWindow *native = top->windowHandle();
    return quint32(native && native->handle() ? native->winId() : top->winId());
}

// Where a point of the widget lies on the screen, as the X server has its window.
inline QPoint widgetScreenPoint(const QWidget *widget, const QPoint &local)
{
    const QWidget *top = widget->window();
    return vrekTestDisplay()->clientGeometry(windowIdOf(top)).topLeft() + widget->mapTo(top, local);
}

// A click through the X server at the widget's centre.
inline bool clickWidget(const QWidget *widget)
{
    return vrekTestDisplay()->clickAt(widgetScreenPoint(widget, widget->rect().center()));
}

inline bool windowHasState(const QWidget *widget, const char *state)
{
    return vrekTestDisplay()->windowStates(windowIdOf(widget)).contains(state);
}

#define VREK_XVFB_TEST_MAIN(TestObject) VREK_XVFB_TEST_MAIN_SCREENS(TestObject, { QSize(1280, 800) })

#define VREK_XVFB_TEST_MAIN_SCREENS(TestObject, ...)                                                                   \
    VREK_XVFB_TEST_MAIN_WITH(TestObject, XvfbDisplay::managerFromEnvironment(), __VA_ARGS__)

#define VREK_XVFB_DESKTOP_TEST_MAIN(TestObject)                                                                        \
    VREK_XVFB_TEST_MAIN_STARTED(TestObject, XvfbDisplay::managerFromEnvironment(), startMonitors,                      \
        (XvfbDisplay::monitorsFromEnvironment(QSize(1920, 1080))))

#define VREK_XVFB_TEST_MAIN_BARE(TestObject, ...)                                                                      \
    VREK_XVFB_TEST_MAIN_WITH(TestObject, XvfbDisplay::WindowManager::None, __VA_ARGS__)

#define VREK_XVFB_TEST_MAIN_WITH(TestObject, manager, ...)                                                             \
    VREK_XVFB_TEST_MAIN_STARTED(TestObject, manager, start, __VA_ARGS__)

// XvfbDisplay's call that starts the display, and the sizes it is given (a braced list, or a parenthesised one).
#define VREK_XVFB_TEST_MAIN_STARTED(TestObject, manager, startCall, ...)                                               \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        if (!XvfbDisplay::knownManagerInEnvironment() || !XvfbDisplay::knownSessionInEnvironment()) {                 \
            std::fprintf(stderr, "TAVI_TEST_WM or TAVI_TEST_SESSION names nothing the tests know\n");                  \
            return 1;                                                                                                  \
        }                                                                                                              \
        XvfbDisplay display(manager, XvfbDisplay::sessionFromEnvironment());                                           \
        const QList<QSize> screens = QList<QSize> __VA_ARGS__;                                                         \
        if (!display.startCall(screens)) {                                                                             \
            std::fprintf(stderr, "The X server with %s did not start\n", XvfbDisplay::managerName(manager).constData()); \
            return 1;                                                                                                  \
        }                                                                                                              \
        std::fprintf(stderr, "Desktop: %s, %dx%d%s, session %s\n", XvfbDisplay::managerName(manager).constData(),     \
            screens.first().width(), screens.first().height(), screens.size() > 1 ? " and more" : "",                  \
            XvfbDisplay::sessionName(display.session()).constData());                                                  \
        vrekTestDisplay() = &display;                                                                                  \
        for (const QByteArray &variable : display.sessionEnvironment())                                                \
            qputenv(variable.left(variable.indexOf('=')), variable.mid(variable.indexOf('=') + 1));                    \
        qputenv("DISPLAY", display.name().toLocal8Bit());                                                              \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                             \
        int result = 0;                                                                                                \
        {                                                                                                              \
            QApplication app(argc, argv);                                                                              \
            TestObject test;                                                                                           \
            /* qExec in its three steps: the first starts QtTest's log. */                                             \
            QTest::qInit(&test, argc, argv);                                                                           \
            keepOtherThreadsOffTheTestLog();                                                                           \
            result = QTest::qRun();                                                                                    \
            QTest::qCleanup();                                                                                         \
        }                                                                                                              \
        vrekTestDisplay() = nullptr;                                                                                   \
        display.stop();                                                                                                \
        return result;                                                                                                 \
    }

#endif // XVFBTESTMAIN_H
