/*
 * Collects what the status display needs into one TMidiStatus and reports device losses on stderr.
 * Now() takes the chosen names and their list places from the wiring, the open states and loss
 * counters from the two components, and the rest from the MIDI backend. The object holds only
 * references, so the wiring and both components must outlive it.
 */
#include "app/StatusFacts.h"

#include "app/DeviceWiring.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/midi/MidiApi.h"
#include "platform/sysutils/StrToInt.h"

#include <cstdio>

TStatusFacts::TStatusFacts(const TDeviceWiring& wiring, const TMidiInput& input, const TMidiOutput& output)
    : wiring_(wiring), input_(input), output_(output)
{
}

TMidiStatus TStatusFacts::Now() const
{
    // The order of the tests decides: no chosen name gives None, then a negative place gives
    // Absent, and only a listed device is judged by its open state. A place of -1 with open true
    // is therefore Absent.
    const auto state = [](const std::string& chosen, int place, bool open) {
        if (chosen.empty())
            return TMidiStatus::Port::None;
        if (place < 0)
            return TMidiStatus::Port::Absent;  // gone with its connection, even while ours is open
        return open ? TMidiStatus::Port::Connected : TMidiStatus::Port::NotOpen;
    };
    TMidiStatus status;
    status.System = MidiBackendName();
    status.Running = MidiBackendAvailable();
    status.Input = wiring_.ChosenInput();
    status.Output = wiring_.ChosenOutput();
    status.InputState = state(wiring_.ChosenInput(), wiring_.InputIndex(), input_.State() == misOpen);
    status.OutputState = state(wiring_.ChosenOutput(), wiring_.OutputIndex(), output_.State() == mosOpen);
    // Messages and bytes are added alike: 2 lost messages and 30 dropped system-exclusive bytes
    // show as 32.
    status.Lost = overflows_ + input_.LostMessages() + input_.DroppedSysexBytes() + output_.DroppedSysexMessages() +
                  output_.CutOffSysexMessages();
    // The result says whether the backend counts late cycles at all; the count itself comes back
    // through the pointer.
    status.CountsLateCycles = MidiBackendLateCycles(&status.LateCycles);
    return status;
}

// A counter at zero prints nothing. None is reset here, so a second call repeats the lines.
void TStatusFacts::TellDeviceLosses() const
{
    if (const std::uint64_t bytes = input_.DroppedSysexBytes())
        std::fprintf(stderr, "keyshaper: %llu system-exclusive bytes from %s were lost: no receive buffer was free\n",
                     static_cast<unsigned long long>(bytes), PrintableText(input_.ProductName()).c_str());
    if (const std::uint64_t messages = input_.LostMessages())
        std::fprintf(stderr, "keyshaper: %llu messages from %s were lost: more came than could wait for the program\n",
                     static_cast<unsigned long long>(messages), PrintableText(input_.ProductName()).c_str());
    if (const std::uint64_t messages = output_.DroppedSysexMessages())
        std::fprintf(stderr, "keyshaper: %llu system-exclusive messages for %s were lost: too long to send whole\n",
                     static_cast<unsigned long long>(messages), PrintableText(output_.ProductName()).c_str());
    if (const std::uint64_t messages = output_.CutOffSysexMessages())
        std::fprintf(stderr,
                     "keyshaper: %llu system-exclusive messages for %s were not sent: a status byte cut them off "
                     "before their end\n",
                     static_cast<unsigned long long>(messages), PrintableText(output_.ProductName()).c_str());
}
