#pragma once
// One JACK cycle's input handed to the device, and the program's answers placed at the frames of
// the inputs they answer, so that a note leaves in the cycle it came, at its own frame. Runs on
// the process thread only: no allocation, no lock; the one wait sleeps on a futex with a bound.
//
// Each input event is stamped with its place in the time line (milliseconds since the input
// started, counted in frames), and the program's answer carries that stamp back: an answer
// leaves at the frame of the input whose stamp it carries, whatever came or went between (an
// input without an answer, a system-exclusive message that came in pieces and leaves whole).
// What the program has not taken by the deadline (a burst larger than it drains in the time, a
// long system-exclusive message waiting for receive buffers) waits, in order, for the next cycles.

#include "platform/messages/PostedMessages.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiBackend.h"

#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

inline namespace keyshaper_platform {

// Where a cycle is in the input's time line.
struct CycleClock {
    jack_nframes_t cycleStart = 0;  // the frame time of this cycle's first frame
    jack_nframes_t inputStart = 0;  // the frame time when the input started
    jack_nframes_t rate = 48000;

    // The stamp of an event at a frame of this cycle: milliseconds since the input started.
    std::uint32_t StampAt(jack_nframes_t frame) const noexcept
    {
        const jack_nframes_t elapsed = cycleStart + frame - inputStart;  // wraps as frame times do
        return static_cast<std::uint32_t>(std::uint64_t{elapsed} * 1000 / (rate ? rate : 1));
    }
};

// How an answer in the output ring is headed: whether it answers an input, and that input's stamp.
struct AnswerHead {
    static constexpr std::size_t Size = 5;
    static std::array<std::uint8_t, Size> Make(std::optional<std::uint32_t> stamp) noexcept
    {
        const std::uint32_t s = stamp.value_or(0);
        return {static_cast<std::uint8_t>(stamp ? 1 : 0), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s >> 8),
                static_cast<std::uint8_t>(s >> 16), static_cast<std::uint8_t>(s >> 24)};
    }
    static std::optional<std::uint32_t> Stamp(const std::array<std::uint8_t, Size>& head) noexcept
    {
        if (head[0] == 0)
            return std::nullopt;
        return std::uint32_t{head[1]} | std::uint32_t{head[2]} << 8 | std::uint32_t{head[3]} << 16 |
               std::uint32_t{head[4]} << 24;
    }
};

class CycleDelivery {
public:
    static constexpr std::size_t LargestEvent = 64 * 1024 + 16;
    // Delivered between two waits for the program: below any circular buffer the program uses.
    static constexpr std::size_t Chunk = 128;
    using Clock = std::chrono::steady_clock;

    // Hands what waits from earlier cycles, then this cycle's events, to the receiver. When
    // `answered` (an output is open) it waits, until the deadline at most, for the program to have
    // handled everything, so that the answers can leave in this cycle.
    void Deliver(MidiReceiver& receiver, const DeliveryGate& gate, void* portBuffer, bool answered,
                 Clock::time_point deadline, const CycleClock& clock) noexcept
    {
        gate_ = &gate;
        answeringLoop_ = receiver.AnsweringLoop();
        clock_ = clock;
        deadline_ = deadline;
        answers_ = 0;
        delivered_ = 0;
        stalled_ = false;
        caughtUp_ = false;
        BeginPostBatch();
        current_.frame = 0;  // the rest of an event from an earlier cycle is late
        Continue(receiver);
        while (!stalled_ && current_.size == 0 && pending_.PeekLength() >= 0) {
            current_.size = static_cast<std::size_t>(pending_.PeekLength());
            pending_.Read(std::span(current_.bytes.data(), current_.size));
            current_.offset = 0;
            current_.frame = 0;  // late: at the start of this cycle
            Continue(receiver);
        }
        const jack_nframes_t count = jack_midi_get_event_count(portBuffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, portBuffer, i) != 0)
                continue;
            const std::span bytes(event.buffer, event.size);
            if (stalled_ || current_.size != 0) {
                Keep(receiver, bytes);
                continue;
            }
            Start(bytes, event.time);
            Continue(receiver);
        }
        if (answered && delivered_ > 0 && !stalled_)
            CatchUp();
        EndPostBatch();
    }

    // Writes what the program has sent into the output buffer: answers to earlier cycles' input
    // and the program's own messages first, at frame 0, then this cycle's answers at their frames.
    // What does not fit waits for the next cycle, in order.
    template <std::size_t RingBytes>
    void WriteAnswers(void* portBuffer, MessageRing<RingBytes>& ring, jack_nframes_t frames) noexcept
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
                for (std::size_t i = matched; i < answers_; ++i)
                    if (answered_[i].stamp == *stamp) {
                        frame = answered_[i].frame;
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
        answers_ = 0;
    }

    // Forgets what waits to be sent (the output was closed).
    void ClearOutgoing() noexcept { outgoing_.size = 0; }

    // Forgets what waits (the input was closed or reset).
    void Clear() noexcept
    {
        current_.size = 0;
        unhandled_ = 0;
        while (pending_.PeekLength() >= 0)
            pending_.Skip();
    }

private:
    static constexpr std::size_t MaxAnswers = 8192;

    // An input of this cycle that the program will answer: its stamp and its frame.
    struct Answered {
        std::uint32_t stamp;
        jack_nframes_t frame;
    };

    struct Event {
        std::array<std::uint8_t, LargestEvent> bytes;
        std::size_t size = 0;
        std::size_t offset = 0;
        jack_nframes_t frame = 0;
    };

    void Start(std::span<const std::uint8_t> bytes, jack_nframes_t frame) noexcept
    {
        current_.offset = 0;
        current_.frame = frame;
        current_.size = bytes.size();
        external_ = bytes;
    }

    // Offers the current event until it is taken, catching up with the program when it cannot
    // take more; on a stall the rest stays current for the next cycle.
    void Continue(MidiReceiver& receiver) noexcept
    {
        while (current_.size != 0 && !stalled_) {
            const std::span<const std::uint8_t> all =
                external_.empty() ? std::span<const std::uint8_t>(current_.bytes.data(), current_.size) : external_;
            const std::size_t taken = receiver.OfferAt(all.subspan(current_.offset), clock_.StampAt(current_.frame));
            current_.offset += taken;
            if (taken > 0)
                caughtUp_ = false;
            if (current_.offset == current_.size) {
                Completed(all);
                continue;
            }
            // Every receive buffer is with the program: let it give them back. If it has just
            // handled everything and gave none back, it has none to give this cycle.
            if (caughtUp_ || !CatchUp())
                Stall(receiver);
        }
    }

    void Completed(std::span<const std::uint8_t> all) noexcept
    {
        // The program drops clock and active sensing: they get no answer. A system-exclusive
        // message that comes in pieces is answered once, when its last piece has come.
        const bool dropped = all.size() == 1 && (all[0] == 0xF8 || all[0] == 0xFE);
        const bool unfinishedSysex = (all[0] == 0xF0 || all[0] < 0x80) && all.back() != 0xF7;
        if (!dropped && !unfinishedSysex && answers_ < MaxAnswers)
            answered_[answers_++] = {clock_.StampAt(current_.frame), current_.frame};
        current_.size = 0;
        external_ = {};
        ++delivered_;
        // Never more than a chunk the program has not handled, whatever cycle it came in.
        if (++unhandled_ >= Chunk && !CatchUp())
            stalled_ = true;
    }

    // The rest of the current event is kept for the next cycle.
    void Stall(MidiReceiver& receiver) noexcept
    {
        stalled_ = true;
        if (!external_.empty()) {
            const auto rest = external_.subspan(current_.offset);
            if (rest.size() <= current_.bytes.size()) {
                std::copy(rest.begin(), rest.end(), current_.bytes.begin());
                current_.size = rest.size();
            } else {
                receiver.Lose(rest);
                current_.size = 0;
            }
            current_.offset = 0;
            external_ = {};
        }
    }

    void Keep(MidiReceiver& receiver, std::span<const std::uint8_t> bytes) noexcept
    {
        if (!pending_.Write(bytes))
            receiver.Lose(bytes);
    }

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

    // Lets the program handle what was posted; false when the deadline came first.
    // Never while the program is closing the device: it would be waiting for this thread.
    bool CatchUp() noexcept
    {
        EndPostBatch();
        const auto left = deadline_ - Clock::now();
        const bool done = gate_->IsOpen() && left > Clock::duration::zero() &&
                          WaitForPostedMessagesHandled(answeringLoop_, PostedMessageMark(answeringLoop_), left);
        BeginPostBatch();
        if (done)
            unhandled_ = 0;
        caughtUp_ = done;
        return done;
    }

    MessageRing<1 << 20> pending_;  // whole events from earlier cycles, in order
    Event current_;                  // the event being handed over, or the rest of it
    Event outgoing_;                 // a message too large for one cycle, going out in pieces
    std::span<const std::uint8_t> external_;  // the current event while it is still in JACK's buffer
    std::array<Answered, MaxAnswers> answered_{};
    CycleClock clock_{};
    std::size_t answers_ = 0;
    std::size_t delivered_ = 0;
    std::size_t unhandled_ = 0;  // delivered since the program last had handled everything
    bool stalled_ = false;
    bool caughtUp_ = false;  // the program has handled everything since the last byte was taken
    const DeliveryGate* gate_ = nullptr;
    TMessageLoop answeringLoop_ = DefaultMessageLoop;
    Clock::time_point deadline_{};
};

} // namespace keyshaper_platform
