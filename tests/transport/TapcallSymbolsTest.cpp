// The callback library exports its entry and nothing else of ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

TEST(TapcallSymbols, ExportsMidiHandlerOnly)
{
    const std::string command = std::string("nm -D --defined-only ") + TAPCALL_PATH;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        text.erase(text.find_last_not_of("\r\n") + 1);
        const auto name = text.substr(text.find_last_of(' ') + 1);
        // Version-definition entries carry no code.
        if (text.find(" A ") == std::string::npos)
            exported.insert(name);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"MIDIHANDLER"}));
}
