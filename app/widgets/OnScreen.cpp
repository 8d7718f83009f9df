#include "app/widgets/OnScreen.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int Gap = 8;  // between a window and the one it is placed by

// The window's size with a frame as the anchor's: a window not shown yet has no frame of its own.
QSize OuterSize(const QWidget& window, const QWidget& anchor)
{
    const QRect outer = anchor.frameGeometry(), inner = anchor.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    return window.size().grownBy(frame);
}

// The nearest place to `at` where a window of `outer` size lies whole within `available`: right
// and bottom edges first, so that left and top win for a window larger than the screen.
QRect Within(const QRect& available, QPoint at, QSize outer)
{
    at.setX(std::max(available.left(), std::min(at.x(), available.right() - outer.width() + 1)));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() - outer.height() + 1)));
    return {at, outer};
}

} // namespace

void KeepOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QPoint at = Within(available, frame.topLeft(), frame.size()).topLeft();
    if (at != frame.topLeft())
        window.move(at);
}

void PlaceBeside(QWidget& window, const QWidget& anchor)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect beside = anchor.frameGeometry();
    const QSize outer = OuterSize(window, anchor);
    const int roomRight = available.right() - beside.right() - Gap;
    const int roomLeft = beside.left() - available.left() - Gap;
    const int x = roomRight >= outer.width() || roomRight >= roomLeft ? beside.right() + 1 + Gap
                                                                     : beside.left() - Gap - outer.width();
    window.move(Within(available, {x, beside.top()}, outer).topLeft());
}

void PlaceClearOf(QWidget& window, const QWidget& anchor, const QRect& keepClear)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect around = anchor.frameGeometry();
    const QSize outer = OuterSize(window, anchor);
    const QRect places[] = {
        Within(available, {around.right() + 1 + Gap, around.top()}, outer),
        Within(available, {around.left() - Gap - outer.width(), around.top()}, outer),
        Within(available, {around.left(), around.bottom() + 1 + Gap}, outer),
        Within(available, {around.left(), around.top() - Gap - outer.height()}, outer),
    };
    QRect chosen = places[2];
    for (const QRect& place : places)
        if (!place.intersects(keepClear)) {
            chosen = place;
            break;
        }
    window.move(chosen.topLeft());
}
