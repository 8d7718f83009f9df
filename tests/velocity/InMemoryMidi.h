/*
 * Replaces MIDI devices with memory: tests queue events on the input, the code under test takes
 * them one by one, and what it puts on the output is kept in order for comparison. Sysex bytes are
 * copied on both sides, so the records do not depend on how long an event lives.
 */
#pragma once
// A small in-memory input and output for driving the velocity filter without devices.

#include "platform/sysutils/Exception.h"
#include "velocity/MidiEvent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct SentMessage {
    std::uint8_t status, data1, data2;
    std::vector<std::uint8_t> sysex;
    bool operator==(const SentMessage&) const = default;
};

class InMemoryInput {
public:
    void Queue(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        queued_.push_back(SentMessage{status, data1, data2, {}});
    }
    void QueueSysex(std::vector<std::uint8_t> bytes) { queued_.push_back(SentMessage{0xF0, 0, 0, std::move(bytes)}); }

    // Narrowed to 16 bits, so 65536 queued events would read as 0.
    std::uint16_t GetEventCount() const { return static_cast<std::uint16_t>(queued_.size()); }
    std::unique_ptr<TMidiEvent> GetMidiEvent()
    {
        if (queued_.empty())
            return nullptr;
        auto event = std::make_unique<TMidiEvent>();
        const SentMessage& next = queued_.front();
        event->MidiMessage = next.status;
        event->Data1 = next.data1;
        event->Data2 = next.data2;
        if (!next.sysex.empty()) {
            event->SysexLength = static_cast<std::uint16_t>(next.sysex.size());
            event->Sysex = std::make_unique<std::uint8_t[]>(next.sysex.size());
            std::copy(next.sysex.begin(), next.sysex.end(), event->Sysex.get());
        }
        // next refers into the queue, so the removal has to come after its last use.
        queued_.pop_front();
        return event;
    }

private:
    std::deque<SentMessage> queued_;
};

class InMemoryOutput {
public:
    void PutMidiEvent(const TMidiEvent& event)
    {
        // Throws ahead of the append, so a failed put leaves sent as it was.
        if (failing)
            throw Exception("MIDI Output device not open");
        SentMessage message{event.MidiMessage, event.Data1, event.Data2, {}};
        if (event.Sysex)
            message.sysex.assign(event.Sysex.get(), event.Sysex.get() + event.SysexLength);
        sent.push_back(std::move(message));
    }

    bool failing = false;
    std::vector<SentMessage> sent;
};
