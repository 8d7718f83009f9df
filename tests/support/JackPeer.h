#pragma once
// A JACK client of the test's own with one MIDI output and one MIDI input port: it sends the
// messages it is given, a few per cycle, and keeps every event that reaches its input.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <thread>
#include <vector>

class JackPeer {
public:
    using Message = std::vector<std::uint8_t>;

    explicit JackPeer(const std::string& name, std::size_t perCycle = 8) : perCycle_(perCycle)
    {
        client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client_)
            return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        toSend_.reserve(MaxMessages);  // never reallocated: the process callback reads it
        bytes_.resize(1 << 22);
        events_.resize(1 << 16);
        jack_set_process_callback(client_, &JackPeer::Process, this);
        jack_set_xrun_callback(
            client_,
            [](void* arg) {
                static_cast<JackPeer*>(arg)->xruns_.fetch_add(1);
                return 0;
            },
            this);
        jack_activate(client_);
    }
    ~JackPeer()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool Ready() const { return client_ != nullptr; }
    // Gives the output port a new short name ("out" is its first; JACK keeps the client's part).
    bool RenameOut(const std::string& shortName)
    {
        return jack_port_rename(client_, out_, shortName.c_str()) == 0;
    }

    // Sends the messages in order, after those given before.
    void Send(const std::vector<Message>& messages)
    {
        for (const Message& m : messages)
            if (toSend_.size() < MaxMessages)
                toSend_.push_back(m);
        sendCount_.store(toSend_.size(), std::memory_order_release);
    }
    std::size_t SentCount() const { return sent_.load(std::memory_order_acquire); }
    // Cycles the server reported as late (a client missed its deadline): such a cycle may lose or
    // repeat what a client wrote in it.
    std::size_t Xruns() const { return xruns_.load(); }
    // The frame times of the cycles that began more than a quarter period early or late against
    // the one before: the program's answer gets no time in the cycles after one.
    std::vector<jack_nframes_t> UnevenCycles() const
    {
        const std::size_t n = std::min(unevenCount_.load(std::memory_order_acquire), unevenAt_.size());
        return {unevenAt_.begin(), unevenAt_.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    jack_client_t* Client() const { return client_; }
    // The next cycle takes this long, as a client that misses its deadline.
    void Stall(std::chrono::milliseconds time) { stall_.store(time.count()); }

    // Sends these messages in one cycle, each at its frame (in order of frames), and returns at
    // once; CycleOfTimed tells which cycle that was.
    void SendInOneCycle(std::vector<std::pair<jack_nframes_t, Message>> timed)
    {
        timed_ = std::move(timed);
        timedCycle_.store(0);
        timedPending_.store(true, std::memory_order_release);
    }
    // The frame time of the first frame of the cycle SendInOneCycle's messages went out in; 0 while
    // they have not gone yet.
    jack_nframes_t CycleOfTimed() const { return timedCycle_.load(); }

    struct TimedMessage {
        jack_nframes_t cycle;  // the frame time of the first frame of the cycle it came in
        jack_nframes_t frame;  // its frame within that cycle
        Message message;
    };
    std::vector<TimedMessage> ReceivedTimed() const
    {
        std::vector<TimedMessage> messages;
        const std::size_t n = received_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
            messages.push_back({events_[i].cycle, events_[i].frame,
                                Message(bytes_.begin() + static_cast<std::ptrdiff_t>(events_[i].offset),
                                        bytes_.begin() + static_cast<std::ptrdiff_t>(events_[i].offset + events_[i].size))});
        return messages;
    }

    // The events received so far, each as a whole message.
    std::vector<Message> Received() const
    {
        std::vector<Message> messages;
        const std::size_t n = received_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
            messages.emplace_back(bytes_.begin() + static_cast<std::ptrdiff_t>(events_[i].offset),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(events_[i].offset + events_[i].size));
        return messages;
    }

    static constexpr std::size_t MaxMessages = 1 << 16;

private:
    struct Event {
        std::size_t offset, size;
        jack_nframes_t cycle = 0, frame = 0;
    };

    static int Process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackPeer*>(arg);
        self.NoteUnevenCycle();
        if (const auto stall = self.stall_.exchange(0); stall > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stall));
        void* out = jack_port_get_buffer(self.out_, frames);
        jack_midi_clear_buffer(out);
        const std::size_t total = self.sendCount_.load(std::memory_order_acquire);
        if (self.timedPending_.load(std::memory_order_acquire)) {
            for (const auto& [frame, m] : self.timed_)
                jack_midi_event_write(out, std::min(frame, frames - 1), m.data(), m.size());
            self.timedCycle_.store(jack_last_frame_time(self.client_));
            self.timedPending_.store(false);
        }
        std::size_t next = self.sent_.load(std::memory_order_relaxed);
        // Spread over the period; what the port cannot take this cycle goes in the next.
        for (std::size_t k = 0; k < self.perCycle_ && next < total; ++k, ++next) {
            const Message& m = self.toSend_[next];
            const auto frame = static_cast<jack_nframes_t>(k * frames / self.perCycle_);
            if (jack_midi_event_write(out, frame, m.data(), m.size()) != 0)
                break;
        }
        self.sent_.store(next, std::memory_order_release);

        void* in = jack_port_get_buffer(self.in_, frames);
        std::size_t count = self.received_.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
            jack_midi_event_t event;
            jack_midi_event_get(&event, in, i);
            if (count >= self.events_.size() || self.used_ + event.size > self.bytes_.size())
                break;
            std::memcpy(self.bytes_.data() + self.used_, event.buffer, event.size);
            self.events_[count++] = Event{self.used_, event.size, jack_last_frame_time(self.client_), event.time};
            self.used_ += event.size;
        }
        self.received_.store(count, std::memory_order_release);
        return 0;
    }

    void NoteUnevenCycle()
    {
        jack_nframes_t frame = 0;
        jack_time_t start = 0, next = 0;
        float period = 0;
        if (jack_get_cycle_times(client_, &frame, &start, &next, &period) != 0)
            return;
        const bool uneven = previousStart_ != 0 && std::abs(static_cast<double>(start - previousStart_) - period) >= period / 4;
        previousStart_ = start;
        if (!uneven)
            return;
        const std::size_t n = unevenCount_.load(std::memory_order_relaxed);
        if (n < unevenAt_.size())
            unevenAt_[n] = frame;
        unevenCount_.store(n + 1, std::memory_order_release);
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::size_t perCycle_;
    jack_time_t previousStart_ = 0;  // the process thread's
    std::array<jack_nframes_t, 4096> unevenAt_{};
    std::atomic<std::size_t> unevenCount_{0};
    std::vector<Message> toSend_;
    std::atomic<std::size_t> sendCount_{0};
    std::atomic<std::size_t> sent_{0};
    std::vector<std::uint8_t> bytes_;
    std::vector<Event> events_;
    std::size_t used_ = 0;
    std::atomic<std::size_t> received_{0};
    std::atomic<std::size_t> xruns_{0};
    std::atomic<std::chrono::milliseconds::rep> stall_{0};
    std::vector<std::pair<jack_nframes_t, Message>> timed_;  // written before timedPending_ is set
    std::atomic<bool> timedPending_{false};
    std::atomic<jack_nframes_t> timedCycle_{0};
};
