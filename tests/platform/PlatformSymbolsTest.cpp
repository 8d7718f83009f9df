// The platform library exports its interface, in its own namespace, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

// Demangled names of a file's dynamic symbols in the platform's namespace, defined or (with
// `undefined`) the ones it takes from elsewhere; parameters left out unless asked for.
std::set<std::string> DynamicNames(const std::string& file, bool undefined, bool withParameters)
{
    const std::string command = std::string("nm -DC ") + (undefined ? "--undefined-only " : "--defined-only ") + file;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::set<std::string> names;
    if (!pipe)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        text.erase(text.find_last_not_of("\r\n") + 1);
        if (text.size() < 20 || text.compare(17, 2, "A ") == 0)
            continue;  // version-definition entries carry no code
        std::string name = text.substr(19);
        name = name.substr(0, name.find('@'));  // the version node
        if (!withParameters)
            name = name.substr(0, name.find('('));
        if (name.rfind("keyshaper_platform::", 0) == 0)
            names.insert(name);
    }
    return names;
}

std::set<std::string> ExportedNames(const std::string& library, bool withParameters = false)
{
    return DynamicNames(library, false, withParameters);
}

#ifdef TAPBOX_PATH
// The platform exports what the program and the callback library take from it, and nothing else:
// the list is read off their own dynamic symbol tables.
TEST(PlatformSymbols, ExportsExactlyWhatTheProgramAndTheCallbackLibraryTake)
{
    std::set<std::string> taken;
    for (const char* user : {TAPBOX_PATH, TAPCALL_PATH})
        for (const std::string& name : DynamicNames(user, true, true))
            taken.insert(name);
    ASSERT_FALSE(taken.empty()) << "nm read nothing off the program";
    const std::set<std::string> exported = ExportedNames(PLATFORM_PATH, true);
    std::string nobodyTakes, missing;
    for (const std::string& name : exported)
        if (!taken.contains(name))
            nobodyTakes += "\n  " + name;
    for (const std::string& name : taken)
        if (!exported.contains(name))
            missing += "\n  " + name;
    EXPECT_EQ(nobodyTakes, "") << "exported, and taken by neither";
    EXPECT_EQ(missing, "") << "taken, and not exported";
}
#endif

TEST(PlatformSymbols, TheBackendSeamAndTheCountersStayWithTheTests)
{
    // The program joins a backend by name; putting one of the caller's own in place is for tests.
    const std::set<std::string> shipped = ExportedNames(PLATFORM_PATH, true);
    EXPECT_TRUE(shipped.contains("keyshaper_platform::UseMidiBackend(char const*)"));
    for (const std::string& name : shipped)
        EXPECT_EQ(name.find("unique_ptr"), std::string::npos) << name;
    // The tests' own build of the same sources has them.
    const std::set<std::string> testing = ExportedNames(TESTING_PLATFORM_PATH);
    for (const char* name : {"GlobalMemoryStats", "WaitForPostedMessage", "PostedMessagesPending", "PostedMessagesLost"})
        EXPECT_TRUE(testing.contains(std::string("keyshaper_platform::") + name)) << name;
}

} // namespace
