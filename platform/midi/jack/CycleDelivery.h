#pragma once
// One JACK cycle's input handed to the device, and the program's answers placed at the frames of
// the inputs they answer, so that a note leaves in the cycle it came, at its own frame. Runs on
// the process thread only: no allocation, no lock; the one wait sleeps on a futex with a bound.
//
// The program answers each input event with one event (the filter rewrites and sends on; the
// JACK output joins a system-exclusive message's pieces into one event), so answers are matched
// to inputs by order. What the program has not taken by the deadline (a burst larger than it
// drains in the time, a long system-exclusive message waiting for receive buffers) waits, in
// order, for the next cycles.

#include "platform/messages/PostedMessages.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiBackend.h"

#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <chrono>

inline namespace keyshaper_platform {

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
                 Clock::time_point deadline) noexcept
    {
        gate_ = &gate;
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
        const std::size_t waiting = ring.Count();
        const std::size_t lead = waiting > answers_ ? waiting - answers_ : 0;
        jack_nframes_t last = 0;
        bool written = false;
        for (std::size_t k = 0; ring.PeekLength() >= 0; ++k) {
            const auto size = static_cast<std::size_t>(ring.PeekLength());
            jack_nframes_t frame = 0;
            if (k >= lead && answers_ > 0)
                frame = frames_[std::min(k - lead, answers_ - 1)];
            frame = std::min(std::max(frame, last), frames - 1);
            // Asked first, so that JACK never has a refusal to report from this thread.
            jack_midi_data_t* target =
                size <= jack_midi_max_event_size(portBuffer) ? jack_midi_event_reserve(portBuffer, frame, size) : nullptr;
            if (target) {
                ring.Read(std::span(target, size));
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
            ring.Read(std::span(outgoing_.bytes.data(), size));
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
            const std::size_t taken = receiver.Offer(all.subspan(current_.offset));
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
        // The program drops clock and active sensing: they get no answer.
        const bool answered = !(all.size() == 1 && (all[0] == 0xF8 || all[0] == 0xFE));
        if (answered && answers_ < MaxAnswers)
            frames_[answers_++] = current_.frame;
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
                receiver.Lose(rest.size());
                current_.size = 0;
            }
            current_.offset = 0;
            external_ = {};
        }
    }

    void Keep(MidiReceiver& receiver, std::span<const std::uint8_t> bytes) noexcept
    {
        if (!pending_.Write(bytes))
            receiver.Lose(bytes.size());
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
                          WaitForPostedMessagesHandled(PostedMessageMark(), left);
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
    std::array<jack_nframes_t, MaxAnswers> frames_{};
    std::size_t answers_ = 0;
    std::size_t delivered_ = 0;
    std::size_t unhandled_ = 0;  // delivered since the program last had handled everything
    bool stalled_ = false;
    bool caughtUp_ = false;  // the program has handled everything since the last byte was taken
    const DeliveryGate* gate_ = nullptr;
    Clock::time_point deadline_{};
};

} // namespace keyshaper_platform
