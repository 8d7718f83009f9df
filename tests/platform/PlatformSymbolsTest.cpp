// The platform library exports its interface, in its own namespace, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

// Demangled names of the defined dynamic symbols, parameters left out unless asked for.
std::set<std::string> ExportedNames(const std::string& library, bool withParameters = false)
{
    const std::string command = "nm -DC --defined-only " + library;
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
        names.insert(name);
    }
    return names;
}

TEST(PlatformSymbols, OnlyTheInterfaceInItsOwnNamespace)
{
    const std::set<std::string> expected = [] {
        std::set<std::string> names;
        for (const char* name :
             {"GlobalAlloc", "GlobalLock", "GlobalUnlock", "GlobalPageLock", "GlobalPageUnlock", "GlobalFree",
              "AllocateHWnd", "DeallocateHWnd", "PostMessage", "DispatchPostedMessages", "PostedMessageHandlerWaits", "PostedMessageFd", "SetPlatformMessageTranslator",
              "TMessageThread::TMessageThread", "TMessageThread::~TMessageThread", "TMessageThread::Call", "TMessageThread::OnThread",
              "midiInGetNumDevs", "midiInGetDevCaps", "midiInOpen", "midiInPrepareHeader", "midiInUnprepareHeader",
              "midiInAddBuffer", "midiInStart", "midiInReset", "midiInClose", "midiInGetErrorText",
              "midiInGetDroppedBytes", "midiInGetLostMessages", "midiOutGetNumDevs", "midiOutGetDevCaps", "midiOutOpen", "midiOutShortMsg",
              "midiOutPrepareHeader", "midiOutUnprepareHeader", "midiOutLongMsg", "midiOutShortMsgStamped", "midiOutLongMsgStamped", "midiOutReset", "midiOutClose",
              "midiOutGetErrorText", "midiOutGetDroppedMessages", "midiOutGetCutOffMessages", "MidiBackendName", "MidiBackendAvailable", "MidiBackendReason", "MidiBackendLateCycles",
              "UseMidiBackend", "SetMidiDevicesChangedNotification", "TIniFile::TIniFile", "TIniFile::ReadString", "TIniFile::WriteString", "TIniFile::WriteStrings",
              "SettingsFolder[abi:cxx11]"})
            names.insert(std::string("keyshaper_platform::") + name);
        return names;
    }();
    EXPECT_EQ(ExportedNames(PLATFORM_PATH), expected);
}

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
