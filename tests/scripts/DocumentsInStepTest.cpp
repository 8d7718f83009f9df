// The help page that Help opens and the user guide in docs/ say the same under the same headings,
// and every document the README sends a newcomer to is there.

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// Every text between `open` and the next `close`.
std::set<std::string> Between(const std::string& text, const std::string& open, const std::string& close)
{
    std::set<std::string> found;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos)
            break;
        found.insert(text.substr(at, end - at));
        at = end;
    }
    return found;
}

// A Markdown file's headings of the second and third level.
std::set<std::string> Headings(const std::string& text)
{
    std::set<std::string> found;
    for (const char* level : {"\n## ", "\n### "})
        for (const std::string& heading : Between(text, level, "\n"))
            found.insert(heading);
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
    std::set<std::string> sections;
    for (const std::string& tagged : Between(help, "<h2 id=\"", "</h2>"))
        sections.insert(tagged.substr(tagged.find("\">") + 2));
    const std::set<std::string> headings = Headings(guide);
    ASSERT_GT(sections.size(), 10u) << "the help page's sections were not found";
    for (const std::string& section : sections) {
        if (section == "Contents")
            continue;
        EXPECT_TRUE(headings.count(Unescaped(section))) << "the user guide has no heading \"" << Unescaped(section) << "\"";
    }
    // Every section the contents list links to is there.
    for (const std::string& link : Between(help, "<a href=\"#", "\">"))
        EXPECT_NE(help.find("<h2 id=\"" + link + "\">"), std::string::npos) << "#" << link;
}

TEST(Documents, TheReadmesLinksLeadToFiles)
{
    const std::string readme = TempFolder::read(KS_SOURCE_DIR "/README.md");
    const std::set<std::string> links = Between(readme, "](", ")");
    ASSERT_FALSE(links.empty());
    for (const std::string& link : links) {
        if (link.find('#') != std::string::npos || link.find("://") != std::string::npos)
            continue;  // a place in a page, or on the web
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KS_SOURCE_DIR) / link)) << link;
    }
}

} // namespace
