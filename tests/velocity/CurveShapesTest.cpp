/*
 * Checks the ready-made velocity curves, the curve fitted to a player's touch, and the record of
 * played notes that supplies such histograms. The velocity shapes and the fits run as tables: one
 * test body holds the rules shared by a table's cases, and each case brings its own data. Identity
 * gives the straight line that neutral settings must return, and Touch builds histograms by hand,
 * so the fit is tested without recording notes first. The pressure shapes are tested apart because
 * a threshold turns values above 0 into 0, which the velocity shapes must not do.
 */
#include "velocity/CurveShapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace {

TVelocityTable Identity()
{
    TVelocityTable t{};
    std::iota(t.begin(), t.end(), std::int16_t{0});
    return t;
}

struct ShapeCase {
    const char* name;
    // A function and not a finished table, so the curve is built when its test runs and not while
    // the cases are registered.
    std::function<TVelocityTable()> make;
    std::function<void(const TVelocityTable&)> check;  // what this shape is for
};

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, AreMonotonicInsideTheRangeAndDoWhatTheySay)
{
    const TVelocityTable curve = GetParam().make();
    EXPECT_EQ(curve[0], 0) << "entry 0 is never used and stays 0";
    for (std::size_t v = 1; v < 128; ++v) {
        EXPECT_GE(curve[v], 1) << "no played note becomes a note-off, at " << v;
        EXPECT_LE(curve[v], 127) << v;
        if (v > 1) {
            EXPECT_GE(curve[v], curve[v - 1]) << "monotonic at " << v;
        }
    }
    GetParam().check(curve);
}

INSTANTIATE_TEST_SUITE_P(Table, Shapes,
    testing::Values(
        ShapeCase{"GammaOneIsTheIdentity", [] { return GammaCurve(1.0); },
                  [](const TVelocityTable& c) { EXPECT_EQ(c, Identity()); }},
        ShapeCase{"SoftGammaLiftsSoftNotes", [] { return GammaCurve(GammaFromHardness(-100)); },
                  [](const TVelocityTable& c) {
                      EXPECT_GT(c[32], 60);
                      EXPECT_EQ(c[127], 127);
                  }},
        ShapeCase{"HardGammaLowersThem", [] { return GammaCurve(GammaFromHardness(100)); },
                  [](const TVelocityTable& c) {
                      EXPECT_LT(c[64], 10);
                      EXPECT_EQ(c[127], 127);
                  }},
        ShapeCase{"RangeCompresses", [] { return RangeCurve(40, 100); },
                  [](const TVelocityTable& c) {
                      EXPECT_EQ(c[1], 40);
                      EXPECT_EQ(c[127], 100);
                      // 64 lies midway between 1 and 127, so it gets the middle of 40 and 100.
                      EXPECT_EQ(c[64], 70);
                  }},
        ShapeCase{"OffsetMovesAndClamps", [] { return OffsetCurve(10); },
                  [](const TVelocityTable& c) {
                      EXPECT_EQ(c[1], 11);
                      EXPECT_EQ(c[120], 127);
                  }},
        ShapeCase{"NegativeOffsetStopsAtOne", [] { return OffsetCurve(-30); },
                  [](const TVelocityTable& c) {
                      // 20 - 30 is -10, which is raised to 1 and not to 0, as 0 would turn the
                      // note into a note-off.
                      EXPECT_EQ(c[20], 1);
                      EXPECT_EQ(c[127], 97);
                  }},
        ShapeCase{"FixedGivesOneValue", [] { return FixedCurve(100); },
                  [](const TVelocityTable& c) {
                      for (std::size_t v = 1; v < 128; ++v)
                          ASSERT_EQ(c[v], 100) << v;
                  }},
        ShapeCase{"SCurveZeroIsTheIdentity", [] { return SCurve(0); },
                  [](const TVelocityTable& c) { EXPECT_EQ(c, Identity()); }},
        ShapeCase{"SCurveSteepensTheMiddleAndKeepsTheEnds", [] { return SCurve(60); },
                  [](const TVelocityTable& c) {
                      EXPECT_EQ(c[1], 1);
                      EXPECT_EQ(c[127], 127);
                      EXPECT_NEAR(c[64], 64, 1);
                      EXPECT_GT(c[74] - c[54], 30) << "steeper than the identity's 20";
                  }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SmoothCurve, EvensOutAStrokeAndKeepsALineAndTheEnds)
{
    const TVelocityTable line = Identity();
    EXPECT_EQ(SmoothCurve(line), line);
    TVelocityTable jagged = line;
    // Raises the even entries by 10 and leaves 1 and 127 as they are: a zigzag ten steps off the
    // line at its worst. From 118 on the raised entries are capped at 127.
    for (std::size_t v = 2; v < 127; v += 2)
        jagged[v] = static_cast<std::int16_t>(v + 10 <= 127 ? v + 10 : 127);
    const TVelocityTable smooth = SmoothCurve(jagged);
    auto worst = [&](const TVelocityTable& c) {
        int most = 0;
        for (std::size_t v = 1; v < 128; ++v)
            most = std::max(most, std::abs(c[v] - line[v]));
        return most;
    };
    EXPECT_LT(worst(smooth), worst(jagged));
    EXPECT_EQ(smooth[1], jagged[1]);
    EXPECT_EQ(smooth[127], jagged[127]);
}

// A player whose touch runs from `low` to `high`, one note at each velocity, and any strays.
TPlayedVelocities::Histogram Touch(int low, int high, std::initializer_list<int> strays = {})
{
    TPlayedVelocities::Histogram h{};
    for (int v = low; v <= high; ++v)
        ++h[static_cast<std::size_t>(v)];
    for (const int v : strays)
        ++h[static_cast<std::size_t>(v)];
    return h;
}

struct FitCase {
    const char* name;
    TPlayedVelocities::Histogram played;
    // Empty braces take TTouchFit's defaults; otherwise the two quantiles come first, then the
    // output range they are to land on.
    TTouchFit target;
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, PutsTheQuantilesWhereAskedMonotonicallyInsideTheTarget)
{
    const FitCase& c = GetParam();
    const TFitResult fit = FitToTouch(c.played, c.target);
    // The test must stop here without a curve, since the next line dereferences it.
    ASSERT_TRUE(fit.Curve) << fit.Why;
    const TVelocityTable& curve = *fit.Curve;
    EXPECT_EQ(curve[static_cast<std::size_t>(fit.Low)], c.target.OutMin);
    EXPECT_EQ(curve[static_cast<std::size_t>(fit.High)], c.target.OutMax);
    // Entries are whole numbers, so the half step gives room only where the middle is not whole.
    // For 20 to 110 the middle is 65, and the entry must be exactly that.
    EXPECT_NEAR(curve[static_cast<std::size_t>(fit.Median)], (c.target.OutMin + c.target.OutMax) / 2.0, 0.5);
    for (std::size_t v = 1; v < 128; ++v) {
        EXPECT_GE(curve[v], c.target.OutMin) << v;
        EXPECT_LE(curve[v], c.target.OutMax) << v;
        if (v > 1) {
            EXPECT_GE(curve[v], curve[v - 1]) << "monotonic at " << v;
        }
    }
}

// LopsidedTouch has 21 notes from 20 to 40 and 7 above, so its median sits much nearer the soft
// end, and the curve must bend there to reach the middle of the range.
INSTANTIATE_TEST_SUITE_P(Table, Fit,
    testing::Values(FitCase{"EvenTouchOntoTheWholeRange", Touch(40, 90), {}},
                    FitCase{"OntoAChosenRange", Touch(30, 80), {0.05, 0.95, 20, 110}},
                    FitCase{"LopsidedTouch", Touch(20, 40, {41, 50, 60, 70, 80, 90, 100}), {}},
                    FitCase{"WideQuantiles", Touch(10, 120), {0.2, 0.8, 1, 127}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(FitToTouch, OneStrayNoteDoesNotMoveTheEnds)
{
    const TFitResult even = FitToTouch(Touch(40, 90));
    // The strays are the softest and the loudest note there can be. A fit to the lowest and
    // highest note played would jump from 40 to 1 or from 90 to 127.
    for (const int stray : {1, 127}) {
        const TFitResult strayed = FitToTouch(Touch(40, 90, {stray}));
        // It shifts the ranks by one note at most, instead of putting an end where it landed.
        EXPECT_NEAR(strayed.Low, even.Low, 1) << stray;
        EXPECT_NEAR(strayed.High, even.High, 1) << stray;
    }
}

TEST(FitToTouch, RefusesWhatCannotDecideACurve)
{
    TPlayedVelocities::Histogram few{};
    few[64] = MinNotesToFit - 1;
    TPlayedVelocities::Histogram alike{};
    // Enough notes, as LopsidedTouch is fitted with 28, but all at one velocity: low, median and
    // high fall together, and one input cannot be sent to three outputs.
    alike[64] = 50;
    for (const auto& played : {few, alike, TPlayedVelocities::Histogram{}}) {
        const TFitResult fit = FitToTouch(played);
        EXPECT_FALSE(fit.Curve);
        EXPECT_FALSE(fit.Why.empty());
    }
}

TEST(PlayedVelocities, CountsTheLastNotesOfTheWindow)
{
    // Five notes go into a window of four, so the first must drop out of both histograms, the
    // played and the sent.
    TPlayedVelocities played(4);
    const std::uint64_t before = played.Generation();
    for (const int v : {10, 20, 30, 40, 50})
        played.Record(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v + 1));
    EXPECT_NE(played.Generation(), before);
    EXPECT_EQ(played.Count(), 4u);
    EXPECT_EQ(played.In()[10], 0u) << "the oldest note left the window";
    EXPECT_EQ(played.Out()[11], 0u);
    EXPECT_EQ(played.In()[50], 1u);
    EXPECT_EQ(played.Out()[51], 1u);
    std::array<TPlayedNote, 3> recent{};
    ASSERT_EQ(played.Recent(recent), 3u);
    EXPECT_EQ(recent[0].In, 30);
    EXPECT_EQ(recent[2].In, 50);
    EXPECT_EQ(recent[2].Out, 51);
    // The window holds 20, 30, 40 and 50. The quantile names a velocity that was played, here the
    // lower of the two middle ones, and not 35 between them.
    EXPECT_EQ(HistogramQuantile(played.In(), 0.5), 30);
    EXPECT_EQ(HistogramQuantile(played.In(), 1.0), 50);
    played.Clear();
    EXPECT_EQ(played.Count(), 0u);
    EXPECT_EQ(played.In()[50], 0u);
    EXPECT_EQ(played.Recent(recent), 0u);
    EXPECT_EQ(HistogramQuantile(played.In(), 0.5), 0);
}

TEST(PlayedVelocities, AWindowLongerThanTheRingIsTheRing)
{
    TPlayedVelocities played(100000);
    // Ten notes more than the ring holds, so the oldest are overwritten. The input cycles through
    // 1 to 127 and is never 0.
    for (std::size_t i = 0; i < TPlayedVelocities::Capacity + 10; ++i)
        played.Record(static_cast<std::uint8_t>(1 + i % 127), 1);
    EXPECT_EQ(played.Count(), TPlayedVelocities::Capacity);
    // Each note went out as 1, so this count would be 10 too high if overwritten notes were not
    // taken off the histogram.
    EXPECT_EQ(played.Out()[1], TPlayedVelocities::Capacity);
}

} // namespace

// The two shapes for pressure: none until a point, full before the end of the travel.
TEST(PressureShapes, ThresholdAndCeiling)
{
    EXPECT_EQ(ThresholdCurve(0), Identity());
    EXPECT_EQ(CeilingCurve(127), Identity());
    const TVelocityTable threshold = ThresholdCurve(40);
    for (std::size_t v = 0; v <= 40; ++v)
        EXPECT_EQ(threshold[v], 0) << "no pressure up to the point, at " << v;
    // The rise starts right after the point and still spans 1 to 127 over entries 41 to 127, so
    // full pressure stays within reach.
    EXPECT_EQ(threshold[41], 1);
    EXPECT_EQ(threshold[127], 127);
    const TVelocityTable ceiling = CeilingCurve(80);
    EXPECT_EQ(ceiling[0], 0);
    // 40 * 127 / 80 is 63.5, which goes up to 64.
    EXPECT_EQ(ceiling[40], 64);
    for (std::size_t v = 80; v < 128; ++v)
        EXPECT_EQ(ceiling[v], 127) << "full from the ceiling on, at " << v;
    for (std::size_t v = 1; v < 128; ++v) {
        EXPECT_GE(threshold[v], threshold[v - 1]) << v;
        EXPECT_GE(ceiling[v], ceiling[v - 1]) << v;
    }
}
