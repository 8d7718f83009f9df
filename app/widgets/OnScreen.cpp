#include "app/widgets/OnScreen.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void KeepOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    // Right and bottom edges first, then left and top win for a window larger than the screen.
    int x = std::min(frame.x(), available.right() - frame.width() + 1);
    int y = std::min(frame.y(), available.bottom() - frame.height() + 1);
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    if (x != frame.x() || y != frame.y())
        window.move(x, y);
}

void PlaceBeside(QWidget& window, const QWidget& anchor)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        return;
    constexpr int Gap = 8;
    const QRect available = screen->availableGeometry();
    const QRect beside = anchor.frameGeometry();
    // A window not shown yet has no frame: the anchor's frame stands in for it.
    const QMargins frame(anchor.geometry().left() - beside.left(), anchor.geometry().top() - beside.top(),
                         beside.right() - anchor.geometry().right(), beside.bottom() - anchor.geometry().bottom());
    const QSize outer = window.size().grownBy(frame);
    const int roomRight = available.right() - beside.right() - Gap;
    const int roomLeft = beside.left() - available.left() - Gap;
    int x;
    if (roomRight >= outer.width() || roomRight >= roomLeft)
        x = beside.right() + 1 + Gap;
    else
        x = beside.left() - Gap - outer.width();
    x = std::max(available.left(), std::min(x, available.right() - outer.width() + 1));
    const int y = std::max(available.top(), std::min(beside.top(), available.bottom() - outer.height() + 1));
    window.move(x, y);
}

void PlaceClearOf(QWidget& window, const QWidget& anchor, const QRect& keepClear)
{
    const QScreen* screen = anchor.screen();
    if (!screen)
        return;
    constexpr int Gap = 8;
    const QRect available = screen->availableGeometry();
    const QRect around = anchor.frameGeometry();
    const QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    const QSize outer = window.size().grownBy(frame);
    const auto onScreen = [&](QPoint at) {
        at.setX(std::max(available.left(), std::min(at.x(), available.right() - outer.width() + 1)));
        at.setY(std::max(available.top(), std::min(at.y(), available.bottom() - outer.height() + 1)));
        return QRect(at, outer);
    };
    const QRect places[] = {
        onScreen({around.right() + 1 + Gap, around.top()}),
        onScreen({around.left() - Gap - outer.width(), around.top()}),
        onScreen({around.left(), around.bottom() + 1 + Gap}),
        onScreen({around.left(), around.top() - Gap - outer.height()}),
    };
    QRect chosen = places[2];
    for (const QRect& place : places)
        if (!place.intersects(keepClear)) {
            chosen = place;
            break;
        }
    window.move(chosen.topLeft());
}
