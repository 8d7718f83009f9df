// The help page that Help opens and the user guide in docs/ say the same under the same headings,
// and every document the README sends a newcomer to is there.

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

std::set<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[1].str());
    return found;
}

std::string Unescaped(std::string text)
{
    for (const auto& [entity, character] : {std::pair{"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}})
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::string(entity).size(), character);
    return text;
}

TEST(Documents, EverySectionOfTheHelpPageIsInTheUserGuide)
{
    const std::string help = TempFolder::read(KS_SOURCE_DIR "/data/kshape02.html");
    const std::string guide = TempFolder::read(KS_SOURCE_DIR "/docs/user-guide.md");
    const std::set<std::string> sections = Matches(help, std::regex(R"re(<h2 id="[a-z]+">([^<]+)</h2>)re"));
    const std::set<std::string> headings = Matches(guide, std::regex(R"((?:^|\n)#{2,3} ([^\n]+))"));
    ASSERT_GT(sections.size(), 10u) << "the help page's sections were not found";
    for (const std::string& section : sections) {
        if (section == "Contents")
            continue;
        EXPECT_TRUE(headings.count(Unescaped(section))) << "the user guide has no heading \"" << Unescaped(section) << "\"";
    }
    // Every section the contents list links to is there.
    for (const std::string& link : Matches(help, std::regex(R"re(<a href="#([a-z]+)">)re")))
        EXPECT_NE(help.find("<h2 id=\"" + link + "\">"), std::string::npos) << "#" << link;
}

TEST(Documents, TheReadmesLinksLeadToFiles)
{
    const std::string readme = TempFolder::read(KS_SOURCE_DIR "/README.md");
    const std::set<std::string> links = Matches(readme, std::regex(R"(\]\(([^)#]+)\))"));
    ASSERT_FALSE(links.empty());
    for (const std::string& link : links)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KS_SOURCE_DIR) / link)) << link;
}

} // namespace
