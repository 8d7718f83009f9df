/*
 * Draws two bar plots from copies of the counts that Show stores, so a repaint needs nothing from
 * the caller. Show only schedules the painting; paintEvent then draws captions, bars and
 * baselines, with both plots sharing one routine and one bar colour. Each plot is scaled to its
 * own peak, so heights can't be compared between them.
 */
#include "app/windows/HistogramView.h"

#include "app/widgets/Contrast.h"

#include <QPainter>

#include <algorithm>

THistogramView::THistogramView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setAccessibleName(tr("Velocities played and sent"));
}

void THistogramView::Show(const TPlayedVelocities::Histogram& played, const TPlayedVelocities::Histogram& sent,
                          const QString& outCaption)
{
    in_ = played;
    out_ = sent;
    outCaption_ = outCaption;
    update();
}

namespace {

void DrawPlot(QPainter& painter, const TPlayedVelocities::Histogram& counts, int baseline, const QColor& bars)
{
    const std::uint32_t most = *std::max_element(counts.begin(), counts.end());
    // Kept for the baseline, because the bars are drawn without a pen: an outline would make each
    // one a pixel wider and overlap its neighbour.
    const QColor frame = painter.pen().color();
    painter.setPen(Qt::NoPen);
    painter.setBrush(bars);
    for (int v = 0; v < 128; ++v) {
        const std::uint32_t count = counts[static_cast<std::size_t>(v)];
        // Also guards the division: a count above zero means most is at least 1. With most at 200,
        // a count of 100 gives 30 pixels, and a count of 1 gives 0, raised to 1.
        if (count == 0)
            continue;
        // At least a pixel for any note, so that a single soft hit still shows.
        const int height = std::max(1, static_cast<int>(count * THistogramView::PlotHeight / most));
        painter.drawRect(v * THistogramView::ColumnWidth, baseline - height, THistogramView::ColumnWidth, height);
    }
    painter.setPen(frame);
    painter.drawLine(0, baseline, 128 * THistogramView::ColumnWidth - 1, baseline);
}

} // namespace

void THistogramView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(2, 0, width() - 4, Gap), Qt::AlignVCenter, tr("Played"));
    // Starts at 79, just under the first baseline at 78, and ends at 95; the tallest lower bar
    // begins at 96.
    painter.drawText(QRect(2, Gap + PlotHeight + 1, width() - 4, Gap - 1), Qt::AlignVCenter, outCaption_);
    // The theme's highlight, unless a dark scheme makes it too faint on the ground.
    const QColor ground = palette().color(QPalette::Base);
    const QColor bars = SeenOn(ground, palette().color(QPalette::Highlight), palette().color(QPalette::Text));
    DrawPlot(painter, in_, InBaseline(), bars);
    DrawPlot(painter, out_, OutBaseline(), bars);
}
