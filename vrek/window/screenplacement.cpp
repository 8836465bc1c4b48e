#include "vrek/window/screenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
// The rectangle moved, and shrunk where it must, to lie within the area.
QRect fitted(const QRect &rect, const QRect &area)
{
    if (!area.isValid())
        return rect;
    const QSize size = rect.size().boundedTo(area.size());
    const int x = qBound(area.left(), rect.left(), area.right() - size.width() + 1);
    const int y = qBound(area.top(), rect.top(), area.bottom() - size.height() + 1);
    return QRect(QPoint(x, y), size);
}
} // namespace

QList<QRect> ScreenPlacement::screensToCover(const QList<QRect> &screens, const QRect &own)
{
    QList<QRect> covers;
    for (const QRect &screen : screens) {
        if (screen.isEmpty() || own.contains(screen) || covers.contains(screen))
            continue;
        covers.append(screen);
    }
    return covers;
}

QRect ScreenPlacement::boxOnScreen(const QRect &box, const QRect &screen)
{
    if (!screen.isValid() || screen.contains(box))
        return box;
    QRect placed(QPoint(0, 0), box.size());
    placed.moveCenter(screen.center());
    return fitted(placed, screen);
}

ScreenPlacement::Place ScreenPlacement::placeBack(const Place &before, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return before;
    const Screen *target = nullptr;
    for (const Screen &screen : screens) {
        if (!before.screen.isEmpty() && screen.name == before.screen) {
            target = &screen;
            break;
        }
    }
    for (int i = 0; !target && i < screens.size(); ++i) {
        if (before.screenGeometry.isValid() && screens.at(i).geometry == before.screenGeometry)
            target = &screens.at(i);
    }
    if (!target)
        target = &screens.first();

    Place place = before;
    place.screen = target->name;
    place.screenGeometry = target->geometry;
    if (before.screenGeometry.isValid())
        place.normal.translate(target->geometry.topLeft() - before.screenGeometry.topLeft());
    // Where it stood on a monitor that is as it was, a window that was not maximised stays, be it across two. One
    // maximised goes back to its monitor's maximised state from a normal place on that monitor: a window moved there
    // maximised may have its normal place on another still.
    const bool unchanged = target->geometry == before.screenGeometry;
    if (!unchanged || before.maximized) {
        const QRect area = target->available.isValid() ? target->available : target->geometry;
        if (!unchanged || !area.contains(place.normal.center()))
            place.normal = fitted(place.normal, area);
    }
    return place;
}

QList<ScreenPlacement::Screen> ScreenPlacement::screens()
{
    QList<Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({ screen->name(), screen->geometry(), screen->availableGeometry() });
    return screens;
}

ScreenPlacement::Place ScreenPlacement::placeOf(const QWidget *window)
{
    Place place;
    const QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : window->screen();
    if (screen) {
        place.screen = screen->name();
        place.screenGeometry = screen->geometry();
    }
    place.maximized = window->isMaximized();
    place.normal = place.maximized && window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    return place;
}
