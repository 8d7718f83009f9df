// Random and hostile curve files: the loader must never crash, read or write out of bounds
// (the sanitizer build checks that), and must either load all 128 entries or change nothing.
#include "TempFolder.h"
#include "platform/sysutils/Exception.h"
#include "velocity/VelocityFile.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class HostileVelocityFiles : public testing::Test {
protected:
    // A value in every entry that differs from the zeros left by TearDown, so a partly written
    // table shows.
    void SetUp() override { Vel.fill(42); }
    void TearDown() override { Vel.fill(0); }

    // Loads the content; returns true when it loaded, and checks that a failure changed nothing.
    bool LoadsOrLeavesTableAlone(const std::string& content)
    {
        // Taken on each call instead of comparing with 42, because an earlier content in the same
        // test may have loaded.
        const TVelocityTable before = Vel;
        try {
            // Both exception types count as a refusal; any other escapes and fails the test.
            LoadVelfile(folder.write("hostile.vel", content));
            return true;
        } catch (const EConvertError&) {
        } catch (const EInOutError&) {
        }
        EXPECT_EQ(Vel, before);
        return false;
    }

    TempFolder folder;
    // The seed is fixed, so a failing content can be produced again.
    std::mt19937 random{20261220};
};

TEST_F(HostileVelocityFiles, BinaryNoiseAndStrayEndOfDataBytes)
{
    std::uniform_int_distribution<int> byte(0, 255), length(0, 4000), pick(0, 9);
    for (int round = 0; round < 300; ++round) {
        std::string content(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : content) {
            const int kind = pick(random);
            // One byte in ten is the end-of-data mark, two are CR and one is LF; the rest are
            // arbitrary. Lines therefore stay short and many are empty.
            c = kind == 0 ? '\x1A' : kind < 3 ? '\r' : kind < 4 ? '\n' : static_cast<char>(byte(random));
        }
        // The result is ignored, since either outcome is allowed for noise; the helper checks the
        // table.
        LoadsOrLeavesTableAlone(content);
    }
}

TEST_F(HostileVelocityFiles, HugeLinesAndNumbersAtTheLimits)
{
    EXPECT_FALSE(LoadsOrLeavesTableAlone(std::string(3'000'000, '9')));
    EXPECT_FALSE(LoadsOrLeavesTableAlone(std::string(1'000'000, ' ') + "1\r\n"));
    EXPECT_FALSE(LoadsOrLeavesTableAlone(std::string(200'000, '\r')));

    std::string limits;
    const char* values[] = {"2147483647", "-2147483648", "$FFFFFFFF", "$80000000", "-$80000000", "$7fffffff"};
    // The six values repeat, so entries 0 to 5 show each of them once.
    for (int i = 0; i < 128; ++i)
        limits += std::string(values[i % 6]) + "\r\n";
    ASSERT_TRUE(LoadsOrLeavesTableAlone(limits));
    // An entry keeps the low 16 bits: 2147483647 is $7FFFFFFF, whose low half $FFFF is -1, and
    // -2147483648 has a low half of 0.
    EXPECT_EQ(Vel[0], -1);
    EXPECT_EQ(Vel[1], 0);
    EXPECT_EQ(Vel[2], -1);
    EXPECT_EQ(Vel[3], 0);
    EXPECT_EQ(Vel[4], 0);
    EXPECT_EQ(Vel[5], -1);
    EXPECT_FALSE(LoadsOrLeavesTableAlone("2147483648\r\n"));
    EXPECT_FALSE(LoadsOrLeavesTableAlone("$100000000\r\n"));
}

TEST_F(HostileVelocityFiles, RandomWellFormedFilesLoadExactly)
{
    std::uniform_int_distribution<int> value(-32768, 32767), spaces(0, 5), style(0, 3), ending(0, 2);
    for (int round = 0; round < 200; ++round) {
        TVelocityTable expected;
        std::string content;
        for (auto& entry : expected) {
            entry = static_cast<std::int16_t>(value(random));
            content += std::string(static_cast<std::size_t>(spaces(random)), ' ');
            switch (style(random)) {
            case 0: content += std::to_string(entry); break;
            case 1: content += (entry >= 0 ? "+" : "") + std::to_string(entry); break;
            case 2: {
                char hex[16];
                // Narrowed to 16 bits before printing, so -1 is written as $FFFF and not as
                // $FFFFFFFF.
                std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(static_cast<std::uint16_t>(entry)));
                content += hex;
                break;
            }
            // Adding a multiple of 65536 leaves the low 16 bits alone: -1 is written as 196607 and
            // must load as -1.
            default: content += std::to_string(static_cast<std::int32_t>(entry) + 65536 * 3); break;
            }
            const char* endings[] = {"\r\n", "\r", "\n"};
            // Endings are mixed within one file. Every line has digits, so a lone CR is never
            // followed directly by the LF of the next line.
            content += endings[ending(random)];
        }
        ASSERT_TRUE(LoadsOrLeavesTableAlone(content)) << content;
        ASSERT_EQ(Vel, expected);
    }
}

} // namespace
