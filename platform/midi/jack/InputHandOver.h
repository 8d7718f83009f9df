#pragma once
// One JACK cycle's input handed to the device, waiting (within a bound) for the program to have
// handled it, so that its answers can leave in the same cycle. Each input event is stamped with
// its place in the time line (milliseconds since the input started, counted in frames) and
// noted among the cycle's answered inputs, for the answer that carries the stamp back. What the
// program has not taken by the deadline (a burst larger than it drains in the time, a long
// system-exclusive message waiting for receive buffers) waits, in order, for the next cycles.
// When the program's MIDI thread waits for messages, the process thread handles the notes in its
// stead (its turn), so that the answer waits for no thread; otherwise, and for system-exclusive
// data (whose handling allocates), it waits for the MIDI thread as before.
// Runs on the process thread only: no allocation, no lock it would wait for; the one wait sleeps
// on a futex with a bound.

#include "platform/messages/PostedMessages.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiByteParser.h"
#include "platform/midi/MidiSystemHold.h"
#include "platform/midi/MidiTypes.h"
#include "platform/midi/jack/CycleAnswers.h"

#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <span>

inline namespace keyshaper_platform {

class InputHandOver {
public:
    static constexpr std::size_t LargestEvent = 64 * 1024 + 16;
    // Delivered between two waits for the program: below any circular buffer the program uses.
    static constexpr std::size_t Chunk = 128;
    using Clock = std::chrono::steady_clock;

    // Hands what waits from earlier cycles, then this cycle's events, to the receiver. When
    // `answered` (an output is open) it waits, until the deadline at most, for the program to have
    // handled everything, so that the answers can leave in this cycle.
    void Deliver(MidiReceiver& receiver, const DeliveryGate& gate, void* portBuffer, bool answered,
                 Clock::time_point deadline, const CycleClock& clock, CycleAnswers& answers) noexcept
    {
        answers_ = &answers;
        gate_ = &gate;
        answeringLoop_ = receiver.AnsweringLoop();
        clock_ = clock;
        deadline_ = deadline;
        answers.count = 0;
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

    // Forgets what waits (the input was closed or reset).
    void Clear() noexcept
    {
        endsParser_.Reset();
        current_.size = 0;
        unhandled_ = 0;
        while (pending_.PeekLength() >= 0)
            pending_.Skip();
    }

private:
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
            sysexUnhandled_ = true;
            if (caughtUp_ || !CatchUp())
                Stall(receiver);
        }
    }

    void Completed(std::span<const std::uint8_t> all) noexcept
    {
        // An event is answered at its frame when a message the program answers ends in it: a
        // message split over events (a status alone, then its data; running status) and a
        // system-exclusive message in pieces leave where their last byte came. Clock, active
        // sensing and undefined bytes get no answer.
        ends_.answered = 0;
        endsParser_.Feed(all);
        if (ends_.answered > 0)
            answers_->Add(clock_.StampAt(current_.frame), current_.frame);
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

    // Lets the program handle what was posted; false when the deadline came first.
    // Never while the program is closing the device: it would be waiting for this thread.
    bool CatchUp() noexcept
    {
        if (HandleInTurn()) {
            unhandled_ = 0;
            caughtUp_ = true;
            return true;
        }
        EndPostBatch();
        const auto left = deadline_ - Clock::now();
        const bool done = gate_->IsOpen() && left > Clock::duration::zero() &&
                          WaitForPostedMessagesHandled(answeringLoop_, PostedMessageMark(answeringLoop_), left);
        BeginPostBatch();
        if (done) {
            unhandled_ = 0;
            sysexUnhandled_ = false;
        }
        caughtUp_ = done;
        return done;
    }

    // The program's handling of notes, here, in the answering loop's turn, when that loop's
    // thread waits for messages and nothing waiting for it is system-exclusive.
    bool HandleInTurn() noexcept
    {
        static constexpr std::array<UINT, 1> Notes{MIM_DATA};
        if (sysexUnhandled_ || !gate_->IsOpen())
            return false;
        const MidiSystemHold held;
        return held && DispatchInLoopsTurn(answeringLoop_, Notes);
    }

    // Counts the messages that end in the bytes given, across events as the program's parser
    // reads them.
    struct MessageEnds {
        std::size_t answered = 0;
        bool& sysex;
        void OnShort(std::uint8_t status, std::uint8_t, std::uint8_t) noexcept
        {
            if (status != 0xF8 && status != 0xFE)
                ++answered;
        }
        bool OnSysexByte(std::uint8_t) noexcept
        {
            sysex = true;
            return true;
        }
        void OnSysexEnd(bool complete) noexcept
        {
            sysex = true;
            if (complete)
                ++answered;
        }
    };
    bool sysexUnhandled_ = false;  // system-exclusive bytes handed over since the program last caught up
    MessageEnds ends_{0, sysexUnhandled_};
    MidiByteParser<MessageEnds> endsParser_{ends_};
    MessageRing<1 << 20> pending_;  // whole events from earlier cycles, in order
    Event current_;                  // the event being handed over, or the rest of it
    std::span<const std::uint8_t> external_;  // the current event while it is still in JACK's buffer
    CycleClock clock_{};
    CycleAnswers* answers_ = nullptr;  // this cycle's, while it is delivered
    std::size_t delivered_ = 0;
    std::size_t unhandled_ = 0;  // delivered since the program last had handled everything
    bool stalled_ = false;
    bool caughtUp_ = false;  // the program has handled everything since the last byte was taken
    const DeliveryGate* gate_ = nullptr;
    TMessageLoop answeringLoop_ = DefaultMessageLoop;
    Clock::time_point deadline_{};
};

} // namespace keyshaper_platform
