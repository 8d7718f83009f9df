/*
 * Builds a snapshot of the MIDI connection for display and reports the devices' losses on stderr.
 * A snapshot combines the backend's condition, the wiring's chosen names and places, and the open
 * state and loss counts of the two devices. The only count held here is overflows_, which is
 * raised from outside through CountOverflow; the others are read from the devices at each call.
 * Nothing is cached or reset, so repeated calls give running totals.
 */
#include "app/wiring/StatusFacts.h"

#include "app/wiring/DeviceWiring.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/midi/MidiApi.h"
#include "platform/sysutils/StrToInt.h"

#include "app/life/ProgramLog.h"

#include <QCoreApplication>

#include <cstdio>

// Only references are kept, so the wiring and both devices must outlive this object.
TStatusFacts::TStatusFacts(const TDeviceWiring& wiring, const TMidiInput& input, const TMidiOutput& output)
    : wiring_(wiring), input_(input), output_(output)
{
}

TMidiStatus TStatusFacts::Now() const
{
    // The order of the tests decides the answer: no chosen name gives None whatever the other two
    // say, and a negative place gives Absent before open is looked at. A chosen port at place 0
    // that is not open therefore gives NotOpen.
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
    // Messages, bytes and overruns are added as they are, so the sum shows that something was
    // lost, not how many messages. Relaxed order is enough for overflows_, since no other data is
    // published through it.
    status.Lost = overflows_.load(std::memory_order_relaxed) + input_.LostMessages() + input_.DroppedSysexBytes() +
                  input_.UndefinedBytes() + input_.Overruns() + output_.DroppedSysexMessages() +
                  output_.CutOffSysexMessages();
    // The late-cycle count is written through the pointer, while the return value goes into
    // CountsLateCycles.
    status.CountsLateCycles = MidiBackendLateCycles(&status.LateCycles);
    return status;
}

// Each kind of loss gets its own line, and a count of zero prints nothing. The overflows counted
// in overflows_ are not among them.
void TStatusFacts::TellDeviceLosses() const
{
    if (const std::uint64_t bytes = input_.DroppedSysexBytes())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 system-exclusive bytes from %2 were lost: no receive buffer was free")
                        .arg(bytes)
                        .arg(QString::fromStdString(input_.ProductName())));
    if (const std::uint64_t bytes = input_.UndefinedBytes())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 bytes from %2 were dropped: status bytes MIDI leaves undefined "
                                                    "(F4, F5, F9, FD)")
                        .arg(bytes)
                        .arg(QString::fromStdString(input_.ProductName())));
    if (const std::uint64_t messages = input_.LostMessages())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 messages from %2 were lost: more came than could wait for the program")
                        .arg(messages)
                        .arg(QString::fromStdString(input_.ProductName())));
    // The name is filled in before the number here, because arg() replaces the lowest marker still
    // left and this text has the name at %1.
    if (const std::uint64_t overruns = input_.Overruns())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "the MIDI system's queue for %1 overflowed %2 times: what it held was "
                                                    "lost, at least one message each time")
                        .arg(QString::fromStdString(input_.ProductName()))
                        .arg(overruns));
    if (const std::uint64_t messages = output_.DroppedSysexMessages())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 system-exclusive messages for %2 were lost: too long to send whole")
                        .arg(messages)
                        .arg(QString::fromStdString(output_.ProductName())));
    if (const std::uint64_t messages = output_.CutOffSysexMessages())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 system-exclusive messages for %2 were not sent: a status byte cut "
                                                    "them off before their end")
                        .arg(messages)
                        .arg(QString::fromStdString(output_.ProductName())));
}
