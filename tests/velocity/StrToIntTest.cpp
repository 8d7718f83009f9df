#include "ScopedLanguage.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/StrToInt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

struct ConversionCase {
    std::string text;
    std::optional<std::int32_t> value;
};

class StrToIntTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(StrToIntTest, ConvertsOrRefuses)
{
    const auto& c = GetParam();
    // Comparing the optionals as a whole covers both outcomes: an empty one must match an empty
    // one, and a value must match exactly.
    EXPECT_EQ(TryStrToInt(c.text), c.value) << "text '" << c.text << "'";
}

// Hexadecimal is taken as a 32-bit pattern, so $FFFFFFFF is -1, while decimal 2147483648 is out of
// range. A sign goes before the dollar, as in -$10. Leading spaces are skipped, but a leading tab
// or a trailing space is refused.
INSTANTIATE_TEST_SUITE_P(Syntax, StrToIntTest,
    testing::Values(ConversionCase{"64", 64}, ConversionCase{"   64", 64}, ConversionCase{"+64", 64},
        ConversionCase{"-1", -1}, ConversionCase{"$40", 64}, ConversionCase{"$ff", 255},
        ConversionCase{"$FF", 255}, ConversionCase{"-$10", -16}, ConversionCase{"0064", 64},
        ConversionCase{"2147483647", 2147483647}, ConversionCase{"-2147483648", INT32_MIN},
        ConversionCase{"$FFFFFFFF", -1}, ConversionCase{"$80000000", INT32_MIN},
        ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483649", std::nullopt},
        ConversionCase{"$100000000", std::nullopt}, ConversionCase{"99999999999999999999", std::nullopt},
        ConversionCase{"", std::nullopt}, ConversionCase{"   ", std::nullopt}, ConversionCase{"-", std::nullopt},
        ConversionCase{"$", std::nullopt}, ConversionCase{"64 ", std::nullopt}, ConversionCase{"6 4", std::nullopt},
        ConversionCase{"1e2", std::nullopt}, ConversionCase{"0x40", std::nullopt},
        ConversionCase{"64.0", std::nullopt}, ConversionCase{"\t64", std::nullopt},
        ConversionCase{"+-1", std::nullopt}, ConversionCase{"$-1", std::nullopt}));

// Without a catalogue (a caller that is not the program), the texts are English in any locale;
// the program's Japanese ones are checked with its catalogue among the window tests.
TEST(StrToIntMessage, QuotesTheTextInEnglishWithoutACatalogue)
{
    const struct {
        const char* locale;
        const char* message;
    } cases[] = {{"C.UTF-8", "'abc' is not an integer"}, {"en_GB.UTF-8", "'abc' is not an integer"},
                 {"ja_JP.UTF-8", "'abc' is not an integer"}};
    for (const auto& c : cases) {
        // Made anew in each pass, so one locale is left before the next is set.
        const ScopedLanguage language(c.locale);
        try {
            StrToInt("abc");
            // A non-fatal failure, so the remaining locales are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.locale;
        }
    }
}

// What a message quotes from a file: UTF-8 characters as they are, control characters, characters
// that show nothing and bytes that are no part of a character escaped, so that a terminal shows
// them instead of obeying or hiding them.
TEST(PrintableText, EscapesWhatATerminalWouldObey)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain 64", "plain 64"},
        {"caf\xc3\xa9 \xe6\x9b\xb2\xe7\xb7\x9a \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xe6\x9b\xb2\xe7\xb7\x9a \xf0\x9f\x8e\xb9"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
        {"\xc2\x9b" "2J", "\\u009b2J"},         // C1 in UTF-8
        {"\x9b" "32 4A", "\\x9b32 4A"},         // C1 as a raw byte
        {"\xc3", "\\xc3"},                      // a character cut short
        {"\xc0\xaf", "\\xc0\\xaf"},             // an overlong form
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},    // a surrogate
        {"\xef\xbb\xbf" "1", "\\ufeff1"},         // a byte order mark, invisible
        {"a\xe2\x80\xae" "b", "a\\u202eb"},       // a turn of the text's direction
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(PrintableText(text), shown);
}
