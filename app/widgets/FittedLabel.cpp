/*
 * Shrinks a label's font until the drawn ink fits the box, then paints the text with that ink
 * centred in height. Painting and TextOrigin both call Fit first, so the origin they use matches
 * the present text, size and font.
 */
#include "app/widgets/FittedLabel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Where a text's ink falls around its baseline's start, as the painter draws it: the metrics'
// own tight rectangle can be a pixel short of what antialiasing touches.
QRect InkRect(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const int room = metrics.height();
    // The margins leave room for ink outside the advance and are taken off again below, so a pixel
    // at the baseline's start becomes 0, 0.
    QImage canvas(metrics.horizontalAdvance(text) + 2 * room, 3 * room, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(room, 2 * room), text);
    }
    const QRgb white = QColor(Qt::white).rgb();
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != white)
                ink |= QRect(x - room, y - 2 * room, 1, 1);
    return ink;
}

} // namespace

TFittedLabel::TFittedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TFittedLabel::Fit()
{
    if (text() == fittedText_ && size() == fittedBox_ && font() == fittedFont_)
        return;
    constexpr int SmallestPixels = 7;
    QFont shown = font();
    QRect ink = InkRect(shown, text());
    // A font sized in points has a pixelSize of -1 and is not shrunk.
    while ((ink.width() > width() || ink.height() > height()) && shown.pixelSize() > SmallestPixels) {
        shown.setPixelSize(shown.pixelSize() - 1);
        ink = InkRect(shown, text());
    }
    if (shown != font())
        setFont(shown);
    // With a height of 20 and ink from -9 to 0, the baseline lands at 5 + 9 = 14 and the ink on
    // rows 5 to 14.
    origin_ = QPoint(-std::min(0, ink.left()), (height() - ink.height()) / 2 - ink.top());
    fittedText_ = text();
    fittedBox_ = size();
    // Taken after setFont, so the next call compares with the shrunk font and returns early.
    fittedFont_ = font();
}

QPoint TFittedLabel::TextOrigin()
{
    Fit();
    return origin_;
}

void TFittedLabel::paintEvent(QPaintEvent*)
{
    Fit();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(origin_, text());
}

