/*
 * Carries the MIDI side's state to the window as whole sets, and notices when the MIDI thread
 * stops answering. Ask posts a request and notes which count of published sets will answer it;
 * Publish, on the MIDI thread, fills a set, hands it over and raises that count. Now takes the
 * newest set and joins it with the wiring's chosen ports. TellDeviceLosses puts the losses into
 * words, and must run while the devices still hold their counts.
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
#include <functional>

TStatusFacts::TStatusFacts(const TDeviceWiring& wiring, const TMidiInput& input, const TMidiOutput& output)
    : wiring_(wiring), input_(input), output_(output)
{
}

void TStatusFacts::Publish()
{
    MidiFacts& facts = facts_.Back();
    facts.System = MidiBackendName();
    facts.Running = MidiBackendAvailable();
    facts.InputOpen = input_.State() == misOpen;
    facts.OutputOpen = output_.State() == mosOpen;
    // A tally in mixed units (messages, bytes, buffers, overruns): 2 overflowed messages and 5
    // undefined bytes make 7.
    facts.Lost = overflows_.load(std::memory_order_relaxed) + input_.LostMessages() + input_.DroppedSysexBytes() +
                 input_.UndefinedBytes() + input_.Overruns() + input_.RefusedSysexBuffers() +
                 output_.DroppedSysexMessages() + output_.CutOffSysexMessages();
    facts.CountsLateCycles = MidiBackendLateCycles(&facts.LateCycles);
    facts.Trouble = MidiBackendTrouble();
    facts_.Publish();
    // Raised only after the set is handed over: the release pairs with the acquire loads in Ask
    // and Now, so a count they see means its set can be taken. If filling the set throws, the
    // count stays and the request remains open.
    published_.fetch_add(1, std::memory_order_release);
}

TStatusFacts::PublishedAtTheEnd::~PublishedAtTheEnd()
{
    // A destructor is noexcept by default, and this one may run while another exception unwinds: a
    // throw out of it would end the program.
    try {
        facts_.Publish();
    } catch (...) {
        // No room for the names: the strip keeps the facts it had until the next look.
    }
}

bool TStatusFacts::Ask(const std::function<void()>& ask, std::chrono::steady_clock::duration patience)
{
    const auto now = std::chrono::steady_clock::now();
    // With 5 sets published and asked_ at 5 nothing is outstanding, so this asks for the 6th and
    // posts no second request until it comes. Any publication counts as the answer, also one made
    // at the end of a scope. Both counts start at 0, so the first call asks.
    if (published_.load(std::memory_order_acquire) >= asked_) {
        asked_ = published_.load(std::memory_order_relaxed) + 1;
        askedAt_ = now;
        ask();
        answering_ = true;
    } else if (now - askedAt_ > patience) {
        // Within the patience neither branch runs and the last verdict stands, so a thread found
        // silent stays so until it publishes.
        answering_ = false;
    }
    return answering_;
}

std::pair<std::string, bool> TStatusFacts::MidiSystem()
{
    const MidiFacts& facts = facts_.Take();
    return {facts.System, facts.Running};
}

TMidiStatus TStatusFacts::Now()
{
    // The order of the tests decides: a chosen port with a negative place is Absent before `open`
    // is looked at.
    const auto state = [](const std::string& chosen, int place, bool open) {
        if (chosen.empty())
            return TMidiStatus::Port::None;
        if (place < 0)
            return TMidiStatus::Port::Absent;  // gone with its connection, even while ours is open
        return open ? TMidiStatus::Port::Connected : TMidiStatus::Port::NotOpen;
    };
    const MidiFacts& facts = facts_.Take();
    // An answer that came since the last Ask shows here already, without waiting for the next one.
    if (published_.load(std::memory_order_acquire) >= asked_)
        answering_ = true;
    TMidiStatus status;
    status.System = facts.System;
    status.Running = facts.Running;
    status.Input = wiring_.ChosenInput();
    status.Output = wiring_.ChosenOutput();
    status.InputState = state(wiring_.ChosenInput(), wiring_.InputIndex(), facts.InputOpen);
    status.OutputState = state(wiring_.ChosenOutput(), wiring_.OutputIndex(), facts.OutputOpen);
    status.Lost = facts.Lost;
    status.CountsLateCycles = facts.CountsLateCycles;
    status.LateCycles = facts.LateCycles;
    status.Trouble = facts.Trouble;
    status.Answering = answering_;
    return status;
}

void TStatusFacts::TellDeviceLosses()
{
    // This count is the object's own and outlives a close, so only the rise is told: 3 told before
    // and 5 now gives 2. The devices' counts below are told whole.
    if (const std::uint64_t overflows = overflows_.load(std::memory_order_relaxed); overflows != overflowsTold_) {
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 messages from %2 were lost: the input's queue was full")
                        .arg(overflows - overflowsTold_)
                        .arg(QString::fromStdString(input_.ProductName())));
        overflowsTold_ = overflows;
    }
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
    // Here the name is %1 and the count %2, the reverse of the other messages, so the arg calls
    // are in the reverse order too.
    if (const std::uint64_t overruns = input_.Overruns())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "the MIDI system's queue for %1 overflowed %2 times: what it held was "
                                                    "lost, at least one message each time")
                        .arg(QString::fromStdString(input_.ProductName()))
                        .arg(overruns));
    if (const std::uint64_t buffers = input_.RefusedSysexBuffers())
        SayOnStderr(QCoreApplication::translate("TStatusFacts", "%1 receive buffers for %2 were refused back by the MIDI system: "
                                                    "system-exclusive data that follows may be lost")
                        .arg(buffers)
                        .arg(QString::fromStdString(input_.ProductName())));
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
