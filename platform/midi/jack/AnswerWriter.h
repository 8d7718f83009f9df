#pragma once
// The program's answers written into a JACK cycle's output buffer, each at the frame of the input
// it answers; what does not fit waits for the next cycle, in order, and a message larger than a
// cycle's port carries leaves in pieces, a cycle each. The process thread's alone: no allocation,
// no lock.

#include "platform/midi/MessageRing.h"
#include "platform/midi/jack/CycleAnswers.h"

#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

inline namespace keyshaper_platform {

class AnswerWriter {
public:
    static constexpr std::size_t LargestEvent = 64 * 1024 + 16;

    // Writes what the program has sent into the output buffer: answers to earlier cycles' input
    // and the program's own messages first, at frame 0, then this cycle's answers at their frames.
    // What does not fit waits for the next cycle, in order.
    template <std::size_t RingBytes>
    void Write(void* portBuffer, MessageRing<RingBytes>& ring, jack_nframes_t frames, CycleAnswers& answers) noexcept
    {
        jack_midi_clear_buffer(portBuffer);
        // A message larger than a port carries in one cycle goes out in pieces, a cycle each.
        if (outgoing_.size != 0 && !WritePiece(portBuffer))
            return;
        std::size_t matched = 0;  // answers are in the order of their inputs
        jack_nframes_t last = 0;
        bool written = false;
        while (ring.PeekLength() >= 0) {
            std::array<std::uint8_t, AnswerHead::Size> head;
            ring.PeekHead(head);
            const auto size = static_cast<std::size_t>(ring.PeekLength()) - AnswerHead::Size;
            // An answer to an input of this cycle leaves at that input's frame; anything else
            // (an answer to an earlier cycle, the program's own message) as early as it can.
            jack_nframes_t frame = last;
            if (const std::optional<std::uint32_t> stamp = AnswerHead::Stamp(head))
                for (std::size_t i = matched; i < answers.count; ++i)
                    if (answers.inputs[i].stamp == *stamp) {
                        frame = answers.inputs[i].frame;
                        matched = i + 1;
                        break;
                    }
            frame = std::min(std::max(frame, last), frames - 1);
            // Asked first, so that JACK never has a refusal to report from this thread.
            jack_midi_data_t* target =
                size <= jack_midi_max_event_size(portBuffer) ? jack_midi_event_reserve(portBuffer, frame, size) : nullptr;
            if (target) {
                ring.Read(std::span(target, size), AnswerHead::Size);
                last = frame;
                written = true;
                continue;
            }
            if (written)
                break;  // the next cycle has room for it
            if (size > outgoing_.bytes.size()) {
                ring.Skip();  // longer than any message the output queues; never blocks the rest
                continue;
            }
            outgoing_.size = size;
            outgoing_.offset = 0;
            ring.Read(std::span(outgoing_.bytes.data(), size), AnswerHead::Size);
            WritePiece(portBuffer);
            break;
        }
        answers.count = 0;
    }

    // Forgets what waits to be sent (the output was closed).
    void ClearOutgoing() noexcept { outgoing_.size = 0; }

private:
    struct Outgoing {
        std::array<std::uint8_t, LargestEvent> bytes;
        std::size_t size = 0;
        std::size_t offset = 0;
    };

    // As much of the outgoing message as the port takes; true once all of it has gone.
    bool WritePiece(void* portBuffer) noexcept
    {
        const std::size_t piece = std::min(outgoing_.size - outgoing_.offset, jack_midi_max_event_size(portBuffer));
        if (piece == 0)
            return false;
        if (jack_midi_data_t* target = jack_midi_event_reserve(portBuffer, 0, piece); target) {
            std::copy_n(outgoing_.bytes.begin() + static_cast<std::ptrdiff_t>(outgoing_.offset), piece, target);
            outgoing_.offset += piece;
        }
        if (outgoing_.offset < outgoing_.size)
            return false;
        outgoing_.size = 0;
        return true;
    }

    Outgoing outgoing_;  // a message too large for one cycle, going out in pieces
};

} // namespace keyshaper_platform
