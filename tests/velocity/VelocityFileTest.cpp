/*
 * Checks how a velocity curve is loaded from a text file into the shared table Vel and saved back
 * from it. The loading tests pass through a fixture that writes given text to a temporary file,
 * calls LoadVelfile and turns the outcome into a string, empty for success. Vel starts each test
 * with a marker value, so a test can tell a refused load, which must leave the table alone, from
 * one that stored something. The saving tests fill Vel, call SaveVelfile and compare the bytes on
 * disk, also when the write is made to fail.
 */
#include "ScopedLanguage.h"
#include "TempFolder.h"
#include "platform/sysutils/Exception.h"
#include "velocity/VelocityFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <numeric>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts upwards from first, so that pieces can be joined around a faulty line: Lines(5), one odd
// line and Lines(122, "\r\n", 6) make 128 lines. Lines(128) by itself loads as the identity table,
// where entry i holds i.
std::string Lines(int count, const std::string& ending = "\r\n", int first = 0)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(first + i) + ending;
    return text;
}

std::string Repeat(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

TVelocityTable Filled(std::int16_t value)
{
    TVelocityTable t;
    t.fill(value);
    return t;
}

class VelocityFileTest : public testing::Test {
protected:
    // No test content here stores -7, so a table still equal to Filled(-7) was not written to, not
    // even in part.
    void SetUp() override { Vel = Filled(-7); }
    // Vel outlives the fixture, so it is zeroed to keep one test's curve from reaching the next.
    void TearDown() override { Vel.fill(0); }

    // Loads and returns the message of the error, or "" when the load succeeded; the file's
    // path in the message is shortened to its name.
    std::string Load(const std::string& content)
    {
        // Each call overwrites the same curve.vel, so a test may load several contents in turn;
        // Vel is not reset between them.
        const std::string path = folder.write("curve.vel", content);
        try {
            LoadVelfile(path);
            return "";
        } catch (const Exception& e) {
            std::string message = e.Message;
            if (const auto at = message.find(path); at != std::string::npos)
                message.replace(at, path.size(), "curve.vel");
            return message;
        }
    }

    // The expected messages are compared word for word, so the language must stay fixed for the
    // whole life of the fixture.
    const ScopedLanguage english{"C.UTF-8"};
    TempFolder folder;
};

// A curve is 128 lines: empty lines may end the file, anything more is refused with its line.
TEST_F(VelocityFileTest, LinesAfterThe128thAreRefusedUnlessEmpty)
{
    EXPECT_EQ(Load(Lines(128) + "\r\n  \r\n"), "");
    for (std::size_t i = 0; i < Vel.size(); ++i)
        EXPECT_EQ(Vel[i], static_cast<std::int16_t>(i));
    // The load above succeeded and stored 0 to 127, so the marker has to be set again before the
    // refusals are checked.
    Vel = Filled(-7);
    EXPECT_EQ(Load(Lines(138)), "curve.vel line 129: '128' follows the 128 lines of a curve");
    EXPECT_EQ(Load(Lines(128) + "\r\ngarbage\r\n"), "curve.vel line 130: 'garbage' follows the 128 lines of a curve");
    EXPECT_EQ(Vel, Filled(-7)) << "a refused file leaves the table as it was";
}

// A byte order mark before the first line, as some editors write, is no part of it.
TEST_F(VelocityFileTest, AByteOrderMarkIsSkipped)
{
    EXPECT_EQ(Load("\xEF\xBB\xBF" + Lines(128)), "");
    EXPECT_EQ(Vel[0], 0);
    // The literal is split before the 1 because a hex escape takes in every hex digit that
    // follows; joined, \xBF1 would be one escape too large for a char.
    EXPECT_EQ(Load("0\r\n\xEF\xBB\xBF" "1\r\n" + Lines(126, "\r\n", 2)), "curve.vel line 2: '\\ufeff1' is not a number")
        << "elsewhere it is shown, not hidden";
}

struct LineEndCase {
    const char* name;
    std::string content;
    std::string error;  // empty: loads the identity table
};

class VelocityFileLineEnds : public VelocityFileTest, public testing::WithParamInterface<LineEndCase> {};

TEST_P(VelocityFileLineEnds, LoadOrFailAsAWhole)
{
    const LineEndCase& c = GetParam();
    EXPECT_EQ(Load(c.content), c.error);
    if (c.error.empty()) {
        for (std::size_t i = 0; i < Vel.size(); ++i)
            ASSERT_EQ(Vel[i], static_cast<std::int16_t>(i));
    } else {
        EXPECT_EQ(Vel, Filled(-7)) << "a failed load must leave the table as it was";
    }
}

// Byte 0x1A ends the data wherever it stands. After 51 full lines the count is 51; in the middle
// of a line, the part before it still counts, so ten lines and a "1" make 11.
INSTANTIATE_TEST_SUITE_P(Files, VelocityFileLineEnds,
    testing::Values(LineEndCase{"CrLf", Lines(128), ""}, LineEndCase{"CrOnly", Lines(128, "\r"), ""},
        LineEndCase{"LfOnly", Lines(128, "\n"), ""},
        LineEndCase{"LastLineWithoutEnding", Lines(127) + "127", ""},
        LineEndCase{"HundredLines", Lines(100), "curve.vel has 100 lines: a curve has 128"},
        LineEndCase{"Empty", "", "curve.vel is empty: a curve has 128 lines"},
        LineEndCase{"EndOfDataAfterLine51", Lines(51) + "\x1A" + Lines(77, "\r\n", 51), "curve.vel has 51 lines: a curve has 128"},
        LineEndCase{"EndOfDataInsideALine", Lines(10) + "1\x1A" "1\r\n" + Lines(117, "\r\n", 11), "curve.vel has 11 lines: a curve has 128"},
        LineEndCase{"BlankLine", Lines(5) + "\r\n" + Lines(122, "\r\n", 6), "curve.vel line 6 is empty: a curve has a number on each of its 128 lines"},
        LineEndCase{"NotANumber", Lines(5) + "six\r\n" + Lines(122, "\r\n", 6), "curve.vel line 6: 'six' is not a number"},
        LineEndCase{"OneLine", "0\r\n", "curve.vel has 1 line: a curve has 128"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct LineValueCase {
    std::string text;
    std::int16_t value;  // what entry 0 holds; only read when converted
    bool converts;
};

class VelocityFileLineValues : public VelocityFileTest, public testing::WithParamInterface<LineValueCase> {};

TEST_P(VelocityFileLineValues, StoresTheLow16Bits)
{
    const LineValueCase& c = GetParam();
    const std::string error = Load(c.text + "\r\n" + Lines(127, "\r\n", 1));
    if (c.converts) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(Vel[0], c.value);
    } else {
        EXPECT_EQ(error, "curve.vel line 1: '" + c.text + "' is not a number");
    }
}

// Values wrap modulo 65536 and are not clamped: 70000 - 65536 = 4464, and -32769 + 65536 = 32767.
// This holds beyond 32 bits too: 10^23 is a multiple of 65536, so 23 nines give -1 and their
// negative gives 1.
INSTANTIATE_TEST_SUITE_P(Values, VelocityFileLineValues,
    testing::Values(LineValueCase{"   64", 64, true}, LineValueCase{"+64", 64, true},
        LineValueCase{"$40", 64, true}, LineValueCase{"-1", -1, true}, LineValueCase{"70000", 4464, true},
        LineValueCase{"-32769", 32767, true}, LineValueCase{"$FFFF", -1, true},
        LineValueCase{"2147483647", -1, true}, LineValueCase{"64 ", 0, false},
        LineValueCase{"6 4", 0, false}, LineValueCase{"1e2", 0, false}, LineValueCase{"0x40", 0, false},
        LineValueCase{"64.0", 0, false}, LineValueCase{"2147483648", 0, true},
        LineValueCase{"99999999999999999999999", -1, true}, LineValueCase{"-99999999999999999999999", 1, true},
        LineValueCase{"$1000000040", 64, true}, LineValueCase{"+-64", 0, false}));

TEST_F(VelocityFileTest, LfOnlyLinesEndTheTextToo)
{
    // With lone LF accepted as a line end, a line's text never runs into the next line.
    EXPECT_EQ(Load("1\n2x\n" + Lines(126, "\n", 3)), "curve.vel line 2: '2x' is not a number");
}

TEST_F(VelocityFileTest, LongLineIsCutTo255Characters)
{
    const std::string line(300, '7');
    EXPECT_EQ(Load(line + "x\r\n" + Lines(127, "\r\n", 1)), "") << "what follows the 255th character is not read";
    // 255 sevens are 7 * (10^255 - 1) / 9, and 10^255 is a multiple of 65536, so nine times the
    // result must equal -7 modulo 65536: 9 * 7281 = 65529 = 65536 - 7.
    EXPECT_EQ(Vel[0], 7281) << "the low 16 bits of 255 sevens";
    const std::string letters(300, 'x');
    EXPECT_EQ(Load(letters + "\r\n" + Lines(127, "\r\n", 1)), "curve.vel line 1: '" + letters.substr(0, 255) + "' is not a number");
    // Leading spaces count towards the 255: the number behind them is cut, not misread.
    EXPECT_EQ(Load(std::string(253, ' ') + "12345\r\n" + Lines(127, "\r\n", 1)), "");
    // 253 spaces leave room for two characters, so "12" is read and "345" dropped.
    EXPECT_EQ(Vel[0], 12);
}

TEST_F(VelocityFileTest, MissingFileNamesFileAndCauseAndChangesNothing)
{
    const std::string name = folder.file("missing.vel");
    try {
        LoadVelfile(name);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message.find(name), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("No such file or directory"), std::string::npos) << e.Message;
        EXPECT_EQ(e.ErrorCode, ENOENT);
    }
    EXPECT_EQ(Vel, Filled(-7));
    EXPECT_THROW(LoadVelfile(folder.path().string()), EInOutError) << "a folder is not a curve file";
}

TEST_F(VelocityFileTest, SaveWritesShortestDecimalWithCrLf)
{
    Vel.fill(0);
    SaveVelfile(folder.file("zero.vel"));
    EXPECT_EQ(TempFolder::read(folder.file("zero.vel")), Repeat("0\r\n", 128));
    EXPECT_EQ(TempFolder::read(folder.file("zero.vel")).size(), 384u);

    std::iota(Vel.begin(), Vel.end(), 0);
    SaveVelfile(folder.file("identity.vel"));
    EXPECT_EQ(TempFolder::read(folder.file("identity.vel")), Lines(128));
    // Ten one-digit, ninety two-digit and 28 three-digit numbers, each with two bytes of line end:
    // 30 + 360 + 140 = 530.
    EXPECT_EQ(TempFolder::read(folder.file("identity.vel")).size(), 530u);
}

TEST_F(VelocityFileTest, AnyTableRoundTrips)
{
    // The cast keeps the low 16 bits, so the values spread over the whole range: entry 0 is
    // -32768, and entry 127, 32891 before the cast, becomes -32645.
    for (std::size_t i = 0; i < Vel.size(); ++i)
        Vel[i] = static_cast<std::int16_t>(i * 517 - 32768);
    Vel[1] = -1;
    Vel[2] = 32767;
    Vel[3] = 300;
    const TVelocityTable saved = Vel;
    SaveVelfile(folder.file("any.vel"));
    // Without clearing the table, a load that stored nothing would pass the comparison.
    Vel.fill(0);
    LoadVelfile(folder.file("any.vel"));
    EXPECT_EQ(Vel, saved);
}

TEST_F(VelocityFileTest, SaveReplacesAndKeepsNoTemporaryFile)
{
    const std::string name = folder.write("curve.vel", "old content that is longer than the new one" + std::string(600, 'x'));
    Vel.fill(1);
    SaveVelfile(name);
    EXPECT_EQ(TempFolder::read(name), Repeat("1\r\n", 128));
    // The one entry left in the folder is curve.vel itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(VelocityFileTest, FailedSaveLeavesThePreviousFileWhole)
{
    const std::string previous = Lines(128);
    const std::string name = folder.write("curve.vel", previous);

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead, so this must come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. Each line "-12345\r\n"
    // takes 8 bytes, 1024 in all, far beyond 100.
    tiny.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    Vel.fill(-12345);
    EXPECT_THROW(SaveVelfile(name), EInOutError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The handler comes back after the limit, so that no write can meet the low limit with the
    // default action in force.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(TempFolder::read(name), previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(VelocityFileTest, SaveIntoMissingFolderFails)
{
    EXPECT_THROW(SaveVelfile(folder.file("no/such/folder.vel")), EInOutError);
}

// What can never be a curve is refused at once, before the load can wait or spin on it.
TEST_F(VelocityFileTest, FifoDeviceAndHugeFileAreRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
    const std::string fifo = folder.file("fifo.vel");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string sparse = folder.file("sparse.vel");
    std::ofstream(sparse).put('\0');
    // Extending the one-byte file to 2 GiB leaves a hole that reads as zeros, on most file systems
    // without using the disk space. It holds no line end, so the load must give up after the first
    // 255 characters.
    ASSERT_EQ(::truncate(sparse.c_str(), 2LL << 30), 0);
    const std::string zeros(255, '\0');
    std::string zerosShown;
    for (int i = 0; i < 255; ++i)
        zerosShown += "\\x00";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo, "Cannot open velocity file '" + fifo + "': it is a FIFO, not a file"},
        {"/dev/zero", "Cannot open velocity file '/dev/zero': it is a device, not a file"},
        {sparse, sparse + " line 1: '" + zerosShown + "' is not a number"},
    };
    for (const auto& c : cases) {
        try {
            LoadVelfile(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_EQ(Vel, Filled(-7)) << c.path;
    }
    EXPECT_THROW(SaveVelfile(fifo), EInOutError) << "a FIFO is not replaced by a file";
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(VelocityFileTest, ConversionErrorShowsControlCharactersEscaped)
{
    EXPECT_EQ(Load("\x1b[31mred\r\n" + Lines(127, "\r\n", 1)), "curve.vel line 1: '\\x1b[31mred' is not a number");
}

} // namespace
