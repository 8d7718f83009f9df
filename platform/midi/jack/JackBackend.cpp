// JACK: one client "keyshaper". Input devices are the other clients' MIDI output ports, output
// devices their MIDI input ports, each list ending with the program's own unconnected port.
// The process callback hands input to the device and writes queued output; it allocates
// nothing and takes no lock, and its one wait (for the program to answer) is bounded.
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiByteParser.h"
#include "platform/midi/jack/CycleDelivery.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

inline namespace keyshaper_platform {

namespace {

constexpr std::size_t OutputRingBytes = 1 << 18;
constexpr std::size_t LargestSysex = 64 * 1024;

void QuietJack(const char*) {}
void ReportJackError(const char* message) { std::fprintf(stderr, "keyshaper: JACK: %s\n", message); }

struct InputSlot {
    DeliveryGate gate;
    jack_port_t* port = nullptr;
    MidiReceiver* receiver = nullptr;
};

struct OutputSlot {
    DeliveryGate gate;
    jack_port_t* port = nullptr;
    MessageRing<OutputRingBytes> ring;  // program's thread writes, process callback reads
};

class JackBackend;

class JackInput final : public MidiBackendInput {
public:
    explicit JackInput(JackBackend& backend) : backend_(backend) {}
    ~JackInput() override;

private:
    JackBackend& backend_;
};

class JackOutput final : public MidiBackendOutput {
public:
    JackOutput(JackBackend& backend, OutputSlot& slot) : backend_(backend), slot_(slot), parser_(*this)
    {
        sysex_.reserve(LargestSysex);
    }
    ~JackOutput() override;

    MidiPortError SendShort(std::span<const std::uint8_t> message) override;
    MidiPortError SendLong(std::span<const std::uint8_t> bytes) override;
    MidiPortError Reset() override
    {
        parser_.Reset();
        sysex_.clear();
        oversized_ = false;
        return MidiPortError::None;
    }
    std::uint64_t DroppedMessages() const override { return dropped_; }

    // A JACK MIDI event is one whole message, so the pieces of a sysex are joined up to its F7.
    void OnShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
    {
        const std::uint8_t bytes[3] = {status, data1, data2};
        const int length = MidiDataLength(status);
        if (const MidiPortError error = Queue(std::span(bytes, static_cast<std::size_t>(length < 0 ? 0 : length) + 1));
            error != MidiPortError::None)
            failed_ = error;
    }
    bool OnSysexByte(std::uint8_t byte) noexcept
    {
        if (sysex_.size() < LargestSysex)
            sysex_.push_back(byte);
        else
            oversized_ = true;
        return true;
    }
    void OnSysexEnd(bool complete) noexcept
    {
        if (complete && !oversized_) {
            if (const MidiPortError error = Queue(sysex_); error != MidiPortError::None)
                failed_ = error;
        } else {
            ++dropped_;
        }
        sysex_.clear();
        oversized_ = false;
    }

private:
    MidiPortError Queue(std::span<const std::uint8_t> message);

    JackBackend& backend_;
    OutputSlot& slot_;
    MidiByteParser<JackOutput> parser_;
    std::vector<std::uint8_t> sysex_;
    bool oversized_ = false;
    MidiPortError failed_ = MidiPortError::None;
    std::uint64_t dropped_ = 0;
};

class JackBackend final : public MidiBackend {
public:
    explicit JackBackend(jack_client_t* client) : client_(client), name_(jack_get_client_name(client))
    {
        // Best effort: a refused lock leaves the ring usable, only less safe from paging.
        ::mlock(&output_.ring, sizeof output_.ring);
        ::mlock(&cycle_, sizeof cycle_);
        PeriodChanged(jack_get_buffer_size(client_), this);
        callbacksSet_ =
            jack_set_process_callback(client_, &JackBackend::Process, this) == 0 &&
            jack_set_buffer_size_callback(client_, &JackBackend::PeriodChanged, this) == 0 &&
            // JACK's notification thread: ports and clients that come and go change the lists.
            jack_set_port_registration_callback(
                client_, [](jack_port_id_t, int, void*) { NotifyMidiDevicesChanged(); }, nullptr) == 0 &&
            jack_set_client_registration_callback(
                client_, [](const char*, int, void*) { NotifyMidiDevicesChanged(); }, nullptr) == 0;
        jack_on_info_shutdown(client_, &JackBackend::Shutdown, this);  // returns nothing to check
    }
    ~JackBackend() override
    {
        jack_client_close(client_);
        ::munlock(&output_.ring, sizeof output_.ring);
        ::munlock(&cycle_, sizeof cycle_);
    }
    // Every callback was taken: a client without them would pass nothing and follow no port.
    bool CallbacksSet() const { return callbacksSet_; }
    bool Activate() { return jack_activate(client_) == 0; }

    const char* Name() const override { return "jack"; }
    bool Available() const override { return alive_.load(); }

    std::vector<std::string> InputDevices() override { return Ports(JackPortIsOutput, "midi_in"); }
    std::vector<std::string> OutputDevices() override { return Ports(JackPortIsInput, "midi_out"); }

    MidiPortError OpenInput(const std::string& device, MidiReceiver& receiver,
                            std::unique_ptr<MidiBackendInput>& input) override
    {
        if (input_.port)
            return MidiPortError::InUse;
        jack_port_t* port = nullptr;
        if (const MidiPortError error = Register("midi_in", JackPortIsInput, device, port); error != MidiPortError::None)
            return error;
        input_.port = port;
        input_.receiver = &receiver;
        input_.gate.Open();
        input = std::make_unique<JackInput>(*this);
        return MidiPortError::None;
    }

    MidiPortError OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override
    {
        if (output_.port)
            return MidiPortError::InUse;
        jack_port_t* port = nullptr;
        if (const MidiPortError error = Register("midi_out", JackPortIsOutput, device, port); error != MidiPortError::None)
            return error;
        // What a previous opening left unsent stays behind with it.
        while (output_.ring.PeekLength() >= 0)
            output_.ring.Skip();
        cycle_.ClearOutgoing();
        output_.port = port;
        output_.gate.Open();
        output = std::make_unique<JackOutput>(*this, output_);
        return MidiPortError::None;
    }

    void CloseInput()
    {
        input_.gate.Close();
        cycle_.Clear();
        Unregister(input_.port);
        input_.receiver = nullptr;
    }
    void CloseOutput()
    {
        output_.gate.Close();
        Unregister(output_.port);
    }

private:
    std::vector<std::string> Ports(unsigned long flags, const char* ownPort)
    {
        std::vector<std::string> names;
        if (alive_.load()) {
            if (const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags)) {
                for (const char** p = ports; *p; ++p) {
                    const jack_port_t* port = jack_port_by_name(client_, *p);
                    if (port && !jack_port_is_mine(client_, port))
                        names.emplace_back(*p);
                }
                jack_free(ports);
            }
        }
        names.push_back(name_ + ":" + ownPort);
        return names;
    }

    MidiPortError Register(const char* portName, unsigned long flags, const std::string& device, jack_port_t*& port)
    {
        port = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, flags, 0);
        if (!port)
            return alive_.load() ? MidiPortError::InUse : MidiPortError::NoDriver;
        if (device == name_ + ":" + portName)
            return MidiPortError::None;  // the program's own port: wired by a patchbay, if at all
        const bool input = flags & JackPortIsInput;
        const int connected = input ? jack_connect(client_, device.c_str(), jack_port_name(port))
                                    : jack_connect(client_, jack_port_name(port), device.c_str());
        if (connected != 0 && connected != EEXIST) {
            jack_port_unregister(client_, port);
            port = nullptr;
            return MidiPortError::NoDevice;
        }
        // The server applies a new connection from a later cycle on; what is sent before the
        // graph shows it would be lost, so the first note waits for the wire to be live.
        for (int waited = 0; waited < 500 && jack_port_connected(port) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return MidiPortError::None;
    }

    void Unregister(jack_port_t*& port)
    {
        // A client whose server has gone can no longer unregister; closing the client frees it.
        if (port && alive_.load())
            jack_port_unregister(client_, port);
        port = nullptr;
    }

    // Input first; then, within a share of the period, the program's answer; then the answers
    // at the frames of the input they answer.
    static int Process(jack_nframes_t frames, void* arg) noexcept
    {
        auto& self = *static_cast<JackBackend*>(arg);
        const auto deadline = CycleDelivery::Clock::now() + self.waitLimit_.load(std::memory_order_relaxed);
        if (const DeliveryPass pass(self.input_.gate); pass)
            self.cycle_.Deliver(*self.input_.receiver, self.input_.gate, jack_port_get_buffer(self.input_.port, frames),
                                self.output_.gate.IsOpen(), deadline);
        if (const DeliveryPass pass(self.output_.gate); pass)
            self.cycle_.WriteAnswers(jack_port_get_buffer(self.output_.port, frames), self.output_.ring, frames);
        return 0;
    }

    // The program may take a quarter of a period to answer: the rest is the graph's.
    static int PeriodChanged(jack_nframes_t frames, void* arg) noexcept
    {
        auto& self = *static_cast<JackBackend*>(arg);
        const double seconds = static_cast<double>(frames) / static_cast<double>(jack_get_sample_rate(self.client_));
        self.waitLimit_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds / 4)),
                              std::memory_order_relaxed);
        return 0;
    }

    static void Shutdown(jack_status_t, const char*, void* arg) noexcept
    {
        static_cast<JackBackend*>(arg)->alive_.store(false);
    }

    jack_client_t* client_;
    const std::string name_;
    std::atomic<bool> alive_{true};
    bool callbacksSet_ = false;
    InputSlot input_;
    OutputSlot output_;
    CycleDelivery cycle_;
    std::atomic<std::chrono::nanoseconds> waitLimit_{std::chrono::nanoseconds{0}};

    friend class JackOutput;
};

JackInput::~JackInput() { backend_.CloseInput(); }

JackOutput::~JackOutput() { backend_.CloseOutput(); }

MidiPortError JackOutput::Queue(std::span<const std::uint8_t> message)
{
    if (!backend_.Available())
        return MidiPortError::NoDriver;
    return slot_.ring.Write(message) ? MidiPortError::None : MidiPortError::NotReady;
}

MidiPortError JackOutput::SendShort(std::span<const std::uint8_t> message) { return Queue(message); }

MidiPortError JackOutput::SendLong(std::span<const std::uint8_t> bytes)
{
    failed_ = MidiPortError::None;
    parser_.Feed(bytes);
    return failed_;
}

// The process callback waits for the program's answer, so the program's thread should be
// scheduled as promptly as the graph: just below JACK's own clients, when the limits allow.
// Called on the program's thread, which opens the backend.
void RaiseProgramThread(jack_client_t* client)
{
    if (!jack_is_realtime(client)) {
        std::fprintf(stderr, "keyshaper: JACK runs without realtime scheduling; so does the program\n");
        return;
    }
    sched_param param{};
    param.sched_priority = std::max(1, jack_client_real_time_priority(client) - 1);
    if (const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); error != 0)
        std::fprintf(stderr,
                     "keyshaper: the program could not take realtime priority %d (%s): on a busy machine a note may "
                     "leave a cycle late\n",
                     param.sched_priority, std::strerror(error));
}

} // namespace

std::unique_ptr<MidiBackend> MakeJackMidiBackend(std::string& reason)
{
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("keyshaper", JackNoStartServer, &status);
    jack_set_error_function(ReportJackError);
    if (!client) {
        reason = (status & JackServerFailed) ? "cannot connect to a JACK server" : "JACK refused the client";
        return nullptr;
    }
    auto backend = std::make_unique<JackBackend>(client);
    if (!backend->CallbacksSet()) {
        reason = "JACK refused the client's callbacks";
        return nullptr;
    }
    if (!backend->Activate()) {
        reason = "JACK would not activate the client";
        return nullptr;
    }
    RaiseProgramThread(client);
    return backend;
}

} // namespace keyshaper_platform
