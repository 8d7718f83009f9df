// Curves from other tools' forms and back: the point lists players share, and SFZ's amp_velcurve_N.
#include "velocity/CurveInterchange.h"
#include "velocity/VelocityFile.h"

#include "platform/sysutils/Exception.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The straight line through (x0, y0) and (x1, y1) at v, rounded as the import rounds.
int OnLine(int v, int x0, int y0, int x1, int y1)
{
    // Adding 0.5 before the floor sends halves upward, and the cast to double keeps the division
    // from being cut to a whole number. OnLine(30, 16, 29, 48, 64) is 29 + 35 * 14 / 32 = 44.3, so
    // 44. x0 and x1 must differ, or this divides by zero.
    return static_cast<int>(std::floor(y0 + (y1 - y0) * double(v - x0) / (x1 - x0) + 0.5));
}

// The curve that changes nothing: entry v is v. The export tests know its text by hand, and spoil
// one entry of it to get a curve that falls.
TVelocityTable Linear()
{
    TVelocityTable curve{};
    for (int v = 0; v < 128; ++v)
        curve[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(v);
    return curve;
}

// One text and what must come of it. With a refusal set the entries are never looked at, so those
// cases leave them empty.
struct ImportCase {
    const char* name;
    const char* text;
    // A refusal holds these words; none: the curve is read, and these entries checked.
    const char* refusal;
    // Pairs of velocity and expected entry. Only the listed velocities are checked, so a case
    // names the spots that matter to it, such as a point, a place between two points or a flat
    // end.
    std::vector<std::pair<int, int>> entries;
};

class PointListImport : public testing::TestWithParam<ImportCase> {};

TEST_P(PointListImport, GivesItsCurveOrItsRefusal)
{
    const ImportCase& c = GetParam();
    if (c.refusal) {
        try {
            ImportCurveText(c.text);
            // FAIL returns from the test, so it is reached only when the import threw nothing. An
            // exception of another type is not caught here and fails the test too.
            FAIL() << "read, though it should be refused with: " << c.refusal;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
        return;
    }
    const TVelocityTable curve = ImportCurveText(c.text);
    for (const auto& [v, expected] : c.entries)
        EXPECT_EQ(curve[static_cast<std::size_t>(v)], expected) << "velocity " << v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointListImport,
    testing::Values(
        // As a forum keeps it: straight lines between the points, flat beyond the last.
        ImportCase{"SharedLine", "Velocity = [0, 16, 48, 83, 127; 3, 29, 64, 96, 127]", nullptr,
                   {{0, 3}, {16, 29}, {8, OnLine(8, 0, 3, 16, 29)}, {30, OnLine(30, 16, 29, 48, 64)}, {48, 64},
                    {100, OnLine(100, 83, 96, 127, 127)}, {127, 127}}},
        ImportCase{"NoSpaces", "Velocity=[0,16,48,83,127;3,29,64,96,127]", nullptr, {{16, 29}, {83, 96}}},
        ImportCase{"NamedByItsKeyboardOnTwoLines", "# Yamaha P-125, medium\nVelocity = [0, 64, 127;\n  10, 70, 127]\n", nullptr,
                   {{0, 10}, {64, 70}, {32, OnLine(32, 0, 10, 64, 70)}}},
        ImportCase{"ALuaTable", "local curve = { {0, 64, 127}, {0, 90, 127} } -- soft keyboard", nullptr,
                   {{64, 90}, {96, OnLine(96, 64, 90, 127, 127)}}},
        ImportCase{"BareLists", "0 127; 20 100", nullptr, {{0, 20}, {127, 100}, {64, OnLine(64, 0, 20, 127, 100)}}},
        ImportCase{"TwoPointsNotAtTheEnds", "[20, 100; 1, 127]", nullptr, {{0, 1}, {20, 1}, {60, OnLine(60, 20, 1, 100, 127)}, {110, 127}}},
        ImportCase{"DecimalsRounded", "[0, 127; 0.4, 126.6]", nullptr, {{0, 0}, {127, 127}}},
        ImportCase{"FlatOutputs", "[0, 50, 127; 64, 64, 64]", nullptr, {{1, 64}, {127, 64}}},
        ImportCase{"Decreasing", "Velocity = [0, 83, 48, 127; 3, 29, 64, 127]", "must rise: 48 after 83", {}},
        ImportCase{"RepeatedInput", "[0, 64, 64, 127; 0, 60, 70, 127]", "must rise: 64 after 64", {}},
        ImportCase{"FallingOutput", "[0, 64, 127; 0, 90, 80]", "must not fall: 80 after 90", {}},
        ImportCase{"OutOfRange", "[0, 64, 128; 0, 64, 127]", "128 is out of range 0..127", {}},
        ImportCase{"Negative", "[0, 127; -3, 127]", "-3 is out of range 0..127", {}},
        ImportCase{"OneListLonger", "Velocity = [0, 16, 48, 83, 127; 3, 29, 64, 127]", "have 5 points, the velocities they become 4", {}},
        ImportCase{"OnePoint", "[64; 64]", "a list has 1 points", {}},
        ImportCase{"OneListOnly", "[0, 64, 127]", "one list only", {}},
        ImportCase{"ThreeLists", "[0, 127; 0, 127; 0, 127]", "more than two lists", {}},
        ImportCase{"Garbage", "Velocity = [0, 16, soft, 127; 3, 29, 64, 127]", "'soft' is not a number", {}},
        ImportCase{"NotClosed", "Velocity = [0, 127; 0, 127", "not closed", {}},
        ImportCase{"TwoKeyboards", "A = [0, 127; 0, 127]\nB = [0, 127; 10, 127]", "line 2: more than one point list", {}},
        ImportCase{"Empty", "  \n# nothing here\n", "no point list", {}},
        ImportCase{"WrongLineNamed", "Velocity = [0, 64, 127;\n0, 64, 200]", "line 2: 200 is out of range", {}}),
    [](const testing::TestParamInfo<ImportCase>& c) { return c.param.name; });

// Lists as long as there are velocities are taken; one point more is refused.
TEST(PointListImport, TakesAsManyPointsAsThereAreVelocitiesAndNoMore)
{
    // Each velocity is given with half its value as output: 0, 0, 1, 1 up to 63, 63. Nothing is
    // left to interpolate, so the entries can be compared directly.
    std::string every = "[";
    for (int v = 0; v < 128; ++v)
        every += std::to_string(v) + (v < 127 ? ", " : "; ");
    for (int v = 0; v < 128; ++v)
        every += std::to_string(v / 2) + (v < 127 ? ", " : "]");
    const TVelocityTable curve = ImportCurveText(every);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(curve[static_cast<std::size_t>(v)], v / 2);

    // The 129 inputs are spread over 0 to 127 in steps of 127 / 128, about 0.99, so they still
    // rise and stay in range, and the outputs stay level at 64, which is allowed. The number of
    // points is then the one thing left to refuse.
    std::string tooMany = "[";
    for (int i = 0; i < 129; ++i)
        tooMany += std::to_string(i * 127.0 / 128) + (i < 128 ? ", " : "; ");
    for (int i = 0; i < 129; ++i)
        tooMany += std::string("64") + (i < 128 ? ", " : "]");
    try {
        ImportCurveText(tooMany);
        FAIL() << "129 points were taken";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("a list has 129 points"), std::string::npos) << e.what();
    }
}

// An SFZ region's lines, with comments and other opcodes around them: each given loudness is its
// velocity's (v = 127·√gain), the velocities between are joined in loudness, as a sampler joins
// them, and the ends not given are SFZ's own (silence at 0, full at 127).
TEST(SfzImport, GivenLoudnessesAreJoinedAsTheSamplerJoinsThem)
{
    const char* text = R"(// Grand piano, a softer touch
<region> sample=C4.wav lokey=60 hikey=60
amp_velcurve_1=0.01 /* the softest note still heard */
amp_velcurve_64=0.25
amp_velcurve_100=0.64   amp_veltrack=100
)";
    const TVelocityTable curve = ImportCurveText(text);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[1], 13);   // 127·√0.01 = 12.7
    EXPECT_EQ(curve[64], 64);  // 127·√0.25 = 63.5
    EXPECT_EQ(curve[100], 102);  // 127·√0.64 = 101.6
    EXPECT_EQ(curve[127], 127);
    // 80 is 16 of the 36 steps from 64 to 100, so its gain is 0.4233, whose root times 127 is
    // 82.6: entry 83. Joining the velocities 63.5 and 101.6 directly would give about 80, so this
    // entry tells the two ways apart.
    const double between = 0.25 + (0.64 - 0.25) * (80 - 64) / 36.0;
    EXPECT_EQ(curve[80], static_cast<int>(std::floor(127 * std::sqrt(between) + 0.5)));
    // No loudness is given above 100, so the line runs to the implied 1.0 at 127, 27 steps on. At
    // 110 the gain is 0.773 and the entry 112.
    const double above = 0.64 + (1.0 - 0.64) * (110 - 100) / 27.0;
    EXPECT_EQ(curve[110], static_cast<int>(std::floor(127 * std::sqrt(above) + 0.5)));
}

TEST(SfzImport, WhatCannotBeReadIsRefusedWithItsLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<region>\namp_velcurve_64=1.5\n", "line 2: amp_velcurve_64=1.5: the loudness must be a number from 0 to 1"},
        {"amp_velcurve_64=loud\n", "the loudness must be a number"},
        {"amp_velcurve_64=\n", "the loudness must be a number"},
        {"amp_velcurve_200=0.5\n", "amp_velcurve_200=0.5: the velocity must be 0 to 127"},
        {"amp_velcurve_x=0.5\n", "the velocity must be 0 to 127"},
        {"<region> amp_velcurve_64=0.2\n<region> amp_velcurve_64=0.3\n", "line 2: amp_velcurve_64 is given twice, on line 1"},
    };
    for (const auto& [text, refusal] : cases) {
        try {
            ImportCurveText(text);
            // Unlike FAIL, this records the failure and lets the loop go on to the remaining
            // texts.
            ADD_FAILURE() << "read: " << text;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
        }
    }
}

// Every shipped curve goes out in both forms and comes back the same, the point list with the
// fewest points that give it exactly; within one step it takes no more.
TEST(CurveExport, EveryShippedCurveComesBackFromBothForms)
{
    // Counted so that a folder without curves cannot pass: with no .vel file in it the loop would
    // check nothing.
    int curves = 0;
    for (const auto& file : std::filesystem::directory_iterator(KS_SHIPPED_CURVES)) {
        if (file.path().extension() != ".vel")
            continue;
        ++curves;
        SCOPED_TRACE(file.path().filename().string());
        const TVelocityTable curve = LoadVelocityTable(file.path().string());
        const std::string points = PointList(curve).Text;
        EXPECT_EQ(ImportCurveText(points), curve) << points;
        // The second argument is how many steps an entry may be off. More leeway must not cost
        // more points than the exact form.
        EXPECT_LE(PointList(curve, 1).Points, PointList(curve).Points);
        const TVelocityTable withinOne = ImportCurveText(PointList(curve, 1).Text);
        for (std::size_t v = 0; v < curve.size(); ++v)
            EXPECT_LE(std::abs(withinOne[v] - curve[v]), 1) << "velocity " << v;
        TVelocityTable fromSfz = ImportCurveText(SfzCurveText(curve));
        fromSfz[0] = curve[0];  // velocity 0 is a note-off, which a sampler's curve does not give
        EXPECT_EQ(fromSfz, curve);
    }
    EXPECT_GE(curves, 5);
}

TEST(CurveExport, TheFewestPointsAreFound)
{
    EXPECT_EQ(PointList(Linear()).Text, "Velocity = [0, 127; 0, 127]");
    // Built from three points, so the import's rounding is already in the table. The export must
    // find the same bend at 40 and not add points for the rounded entries.
    TVelocityTable bent = ImportCurveText("[0, 40, 127; 0, 80, 127]");
    EXPECT_EQ(PointList(bent).Text, "Velocity = [0, 40, 127; 0, 80, 127]");
    TVelocityTable falls = Linear();
    // Entry 89 is still 89, so the curve drops to 10 at 90. The import refuses a point list that
    // falls, so the export must not write one.
    falls[90] = 10;
    try {
        static_cast<void>(PointList(falls));
        FAIL() << "a falling curve was written as a point list";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("falls from 89 to 10 at velocity 90"), std::string::npos) << e.what();
    }
    const std::string sfz = SfzCurveText(Linear());
    // Velocity 1 has the gain (1 / 127) squared, which is 0.000062: v = 127·√gain turned round.
    EXPECT_EQ(sfz.substr(0, sfz.find('\n')), "amp_velcurve_1=0.000062");
    EXPECT_NE(sfz.find("amp_velcurve_127=1.000000\n"), std::string::npos);
    // One line each for velocities 1 to 127 and none for 0, which is why the round trip of the
    // shipped curves puts entry 0 back by hand.
    EXPECT_EQ(std::count(sfz.begin(), sfz.end(), '\n'), 127);
}

TEST(CurveImportFile, NamesTheFileWithTheReason)
{
    TempFolder folder;
    const std::string good = (folder.path() / "p125.txt").string();
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the import opens the file.
    std::ofstream(good) << "Velocity = [0, 127; 10, 127]\n";
    EXPECT_EQ(ImportCurveFile(good)[0], 10);
    const std::string bad = (folder.path() / "bad.txt").string();
    std::ofstream(bad) << "\n\nVelocity = [0, 127; 10, 300]\n";
    try {
        ImportCurveFile(bad);
        FAIL() << "read";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("'" + bad + "' is no curve to import: line 3: 300 is out of range"),
                  std::string::npos)
            << e.what();
    }
    // What cannot be read as a file raises EInOutError, a folder included; a file whose text is
    // wrong raises EConvertError instead.
    EXPECT_THROW(ImportCurveFile((folder.path() / "missing.txt").string()), EInOutError);
    EXPECT_THROW(ImportCurveFile(folder.path().string()), EInOutError);
}

} // namespace
