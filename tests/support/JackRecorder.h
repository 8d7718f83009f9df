#pragma once
// A JACK client of the tests' own that records one audio input into memory made beforehand, as
// a synth's output would be recorded: the process callback copies and counts, nothing more.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class JackRecorder {
public:
    JackRecorder(const std::string& name, std::size_t frames) : samples_(frames)
    {
        client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (!client_)
            return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ready_ = port_ && jack_set_process_callback(client_, &JackRecorder::Process, this) == 0 &&
                 jack_activate(client_) == 0;
    }
    ~JackRecorder()
    {
        if (client_)
            jack_client_close(client_);
    }
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    bool Ready() const { return ready_; }
    std::string PortName() const { return port_ ? jack_port_name(port_) : ""; }
    // Frames recorded so far; the samples before it stay as they are.
    std::size_t Frames() const { return written_.load(std::memory_order_acquire); }
    float At(std::size_t frame) const { return samples_[frame]; }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto& recorder = *static_cast<JackRecorder*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder.port_, frames));
        const std::size_t at = recorder.written_.load(std::memory_order_relaxed);
        const std::size_t n = std::min<std::size_t>(frames, recorder.samples_.size() - at);
        std::copy_n(in, n, recorder.samples_.begin() + static_cast<std::ptrdiff_t>(at));
        recorder.written_.store(at + n, std::memory_order_release);
        return 0;
    }

    std::vector<float> samples_;
    std::atomic<std::size_t> written_{0};
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    bool ready_ = false;
};
