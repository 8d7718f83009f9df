// Graphics stand out from their ground by at least 3:1 in light and dark palettes, measured on
// the pixels the widget draws.
#include "app/widgets/Contrast.h"
#include "app/windows/HistogramView.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// The name serves twice, as the suffix of the generated test's name and in the failure text, so
// each has to be unique and made of characters a test name allows.
struct PaletteCase {
    const char* name;
    QColor base, text, highlight;
};

class HistogramContrast : public testing::TestWithParam<PaletteCase> {};

TEST_P(HistogramContrast, BarsStandOutFromTheirGround)
{
    const PaletteCase& c = GetParam();
    THistogramView view(nullptr);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Highlight, c.highlight);
    view.setPalette(palette);
    TPlayedVelocities::Histogram played{};
    // One velocity is filled and the rest stay at zero, so column 64 holds the only bar and column
    // 10 shows bare ground.
    played[64] = 10;
    view.Show(played, played, "sent");

    QImage drawn(view.size(), QImage::Format_RGB32);
    view.render(&drawn);
    // Multiplying the velocity by the column width gives the x where that velocity's column
    // starts: the bar is sampled at 64 columns, the ground at 10. Both share one y, half a plot
    // height above the incoming baseline, so the bar has to reach at least that high to be hit.
    const int bar = 64 * THistogramView::ColumnWidth;
    const int y = THistogramView::InBaseline() - THistogramView::PlotHeight / 2;
    const QColor barPixel = drawn.pixelColor(bar, y);
    const QColor groundPixel = drawn.pixelColor(10 * THistogramView::ColumnWidth, y);
    // This comes before the ratio because the ratio means nothing if column 10 shows something
    // other than the palette's base colour.
    EXPECT_EQ(groundPixel, c.base) << "the ground is where it was measured";
    EXPECT_GE(ContrastRatio(barPixel, groundPixel), GraphicContrast)
        << c.name << ": bar " << barPixel.name().toStdString() << " on " << groundPixel.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Palettes, HistogramContrast,
                         testing::Values(PaletteCase{"Light", QColor(255, 255, 255), QColor(0, 0, 0), QColor(48, 140, 198)},
                                         // qt6ct's "darker": a dim highlight on a dark ground (1.6:1)
                                         PaletteCase{"Darker", QColor(35, 35, 35), QColor(220, 220, 220), QColor(38, 60, 80)},
                                         PaletteCase{"DarkWithBrightHighlight", QColor(30, 30, 30), QColor(230, 230, 230),
                                                     QColor(61, 174, 233)},
                                         PaletteCase{"LightWithPaleHighlight", QColor(250, 250, 250), QColor(20, 20, 20),
                                                     QColor(200, 220, 240)}),
                         [](const testing::TestParamInfo<PaletteCase>& c) { return std::string(c.param.name); });

} // namespace
