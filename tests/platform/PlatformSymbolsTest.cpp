// The platform library exports its interface, in its own namespace, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

// Demangled names of the defined dynamic symbols, parameters left out.
std::set<std::string> ExportedNames(const std::string& library)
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
              "GlobalMemoryStats", "AllocateHWnd", "DeallocateHWnd", "PostMessage", "DispatchPostedMessages",
              "PostedMessageFd", "WaitForPostedMessage", "PostedMessagesPending", "PostedMessagesLost",
              "midiInGetNumDevs", "midiInGetDevCaps", "midiInOpen", "midiInPrepareHeader", "midiInUnprepareHeader",
              "midiInAddBuffer", "midiInStart", "midiInReset", "midiInClose", "midiInGetErrorText",
              "midiInGetDroppedBytes", "midiOutGetNumDevs", "midiOutGetDevCaps", "midiOutOpen", "midiOutShortMsg",
              "midiOutPrepareHeader", "midiOutUnprepareHeader", "midiOutLongMsg", "midiOutReset", "midiOutClose",
              "midiOutGetErrorText", "midiOutGetDroppedMessages", "MidiBackendName", "MidiBackendAvailable", "MidiBackendReason",
              "UseMidiBackend", "SetMidiDevicesChangedNotification", "TIniFile::TIniFile", "TIniFile::ReadString", "TIniFile::WriteString",
              "SettingsFolder[abi:cxx11]"})
            names.insert(std::string("keyshaper_platform::") + name);
        return names;
    }();
    EXPECT_EQ(ExportedNames(PLATFORM_PATH), expected);
}

} // namespace
