/*
 * Cuts the text to the width at hand on every paint, so text() stays whole while resizing needs no
 * bookkeeping.
 */
#include "app/widgets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

// Zero width lets a layout shrink the label below its text.
QSize TElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode_, room.width());
    setToolTip(shown == text() ? QString() : text());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
