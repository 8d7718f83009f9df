#include "app/OnScreen.h"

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
