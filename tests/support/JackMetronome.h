#pragma once
// A JACK client of the test's own that plays a note every other cycle on its output "out", each
// one told apart by its channel and key (2,048 of them), and keeps the frame it left at and the
// frame times at which the server reported a late cycle.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class JackMetronome {
public:
    static constexpr std::size_t MaxNotes = 2048;

    explicit JackMetronome(const std::string& name)
    {
        client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client_)
            return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &JackMetronome::Process, this);
        jack_set_xrun_callback(client_, &JackMetronome::Xrun, this);
        jack_activate(client_);
    }
    ~JackMetronome()
    {
        if (client_)
            jack_client_close(client_);
    }
    JackMetronome(const JackMetronome&) = delete;
    JackMetronome& operator=(const JackMetronome&) = delete;

    bool Ready() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    jack_nframes_t Period() const { return jack_get_buffer_size(client_); }
    void Play(bool playing) { playing_.store(playing); }

    // The note with this number: its status (a note-on on a channel) and key.
    static std::array<std::uint8_t, 3> Note(std::size_t number)
    {
        return {static_cast<std::uint8_t>(0x90 | (number >> 7 & 0x0F)), static_cast<std::uint8_t>(number & 0x7F), 100};
    }
    static std::size_t NumberOf(std::uint8_t status, std::uint8_t key) { return (status & 0x0Fu) << 7 | key; }

    std::size_t Played() const { return played_.load(std::memory_order_acquire); }
    // The frame time note n left at.
    jack_nframes_t LeftAt(std::size_t n) const { return leftAt_[n]; }
    // The frame times at which the server reported a late cycle.
    std::vector<jack_nframes_t> LateCycles() const
    {
        const std::size_t n = std::min(xruns_.load(std::memory_order_acquire), xrunAt_.size());
        return {xrunAt_.begin(), xrunAt_.begin() + static_cast<std::ptrdiff_t>(n)};
    }

private:
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackMetronome*>(arg);
        void* out = jack_port_get_buffer(self.out_, frames);
        jack_midi_clear_buffer(out);
        const bool beat = (self.cycles_++ & 1) == 0;
        const std::size_t n = self.played_.load(std::memory_order_relaxed);
        if (beat && self.playing_.load() && n < MaxNotes) {
            const auto note = Note(n);
            if (jack_midi_event_write(out, 0, note.data(), note.size()) == 0) {
                self.leftAt_[n] = jack_last_frame_time(self.client_);
                self.played_.store(n + 1, std::memory_order_release);
            }
        }
        return 0;
    }
    static int Xrun(void* arg)
    {
        auto& self = *static_cast<JackMetronome*>(arg);
        const std::size_t n = self.xruns_.load(std::memory_order_relaxed);
        if (n < self.xrunAt_.size())
            self.xrunAt_[n] = jack_frame_time(self.client_);
        self.xruns_.store(n + 1, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::atomic<bool> playing_{false};
    std::uint64_t cycles_ = 0;  // the process thread's
    std::array<jack_nframes_t, MaxNotes> leftAt_{};
    std::atomic<std::size_t> played_{0};
    std::array<jack_nframes_t, 256> xrunAt_{};
    std::atomic<std::size_t> xruns_{0};
};
