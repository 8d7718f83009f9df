// JACK: one client "keyshaper". Input devices are the other clients' MIDI output ports, output
// devices their MIDI input ports, each list ending with the program's own unconnected port.
// The process callback hands input to the device and writes queued output; it allocates
// nothing, takes no lock and never blocks.
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiByteParser.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>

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
    jack_ringbuffer_t* ring = nullptr;  // program's thread writes, process callback reads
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

    MMRESULT SendShort(std::span<const std::uint8_t> message) override;
    MMRESULT SendLong(std::span<const std::uint8_t> bytes) override;
    void Reset() override
    {
        parser_.Reset();
        sysex_.clear();
        oversized_ = false;
    }
    std::uint64_t DroppedMessages() const override { return dropped_; }

    // A JACK MIDI event is one whole message, so the pieces of a sysex are joined up to its F7.
    void OnShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
    {
        const std::uint8_t bytes[3] = {status, data1, data2};
        const int length = MidiDataLength(status);
        if (Queue(std::span(bytes, static_cast<std::size_t>(length < 0 ? 0 : length) + 1)) != MMSYSERR_NOERROR)
            failed_ = true;
    }
    void OnSysexByte(std::uint8_t byte) noexcept
    {
        if (sysex_.size() < LargestSysex)
            sysex_.push_back(byte);
        else
            oversized_ = true;
    }
    void OnSysexEnd(bool complete) noexcept
    {
        if (complete && !oversized_) {
            if (Queue(sysex_) != MMSYSERR_NOERROR)
                failed_ = true;
        } else {
            ++dropped_;
        }
        sysex_.clear();
        oversized_ = false;
    }

private:
    MMRESULT Queue(std::span<const std::uint8_t> message);

    JackBackend& backend_;
    OutputSlot& slot_;
    MidiByteParser<JackOutput> parser_;
    std::vector<std::uint8_t> sysex_;
    bool oversized_ = false;
    bool failed_ = false;
    std::uint64_t dropped_ = 0;
};

class JackBackend final : public MidiBackend {
public:
    explicit JackBackend(jack_client_t* client) : client_(client), name_(jack_get_client_name(client))
    {
        output_.ring = jack_ringbuffer_create(OutputRingBytes);
        jack_ringbuffer_mlock(output_.ring);
        jack_set_process_callback(client_, &JackBackend::Process, this);
        jack_on_info_shutdown(client_, &JackBackend::Shutdown, this);
    }
    ~JackBackend() override
    {
        jack_client_close(client_);
        jack_ringbuffer_free(output_.ring);
    }
    bool Activate() { return jack_activate(client_) == 0; }

    const char* Name() const override { return "jack"; }
    bool Available() const override { return alive_.load(); }

    std::vector<std::string> InputDevices() override { return Ports(JackPortIsOutput, "midi_in"); }
    std::vector<std::string> OutputDevices() override { return Ports(JackPortIsInput, "midi_out"); }

    MMRESULT OpenInput(const std::string& device, MidiReceiver& receiver,
                       std::unique_ptr<MidiBackendInput>& input) override
    {
        if (input_.port)
            return MMSYSERR_ALLOCATED;
        jack_port_t* port = nullptr;
        if (const MMRESULT result = Register("midi_in", JackPortIsInput, device, port); result != MMSYSERR_NOERROR)
            return result;
        input_.port = port;
        input_.receiver = &receiver;
        input_.gate.Open();
        input = std::make_unique<JackInput>(*this);
        return MMSYSERR_NOERROR;
    }

    MMRESULT OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override
    {
        if (output_.port)
            return MMSYSERR_ALLOCATED;
        jack_port_t* port = nullptr;
        if (const MMRESULT result = Register("midi_out", JackPortIsOutput, device, port); result != MMSYSERR_NOERROR)
            return result;
        jack_ringbuffer_reset(output_.ring);
        output_.port = port;
        output_.gate.Open();
        output = std::make_unique<JackOutput>(*this, output_);
        return MMSYSERR_NOERROR;
    }

    void CloseInput()
    {
        input_.gate.Close();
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

    MMRESULT Register(const char* portName, unsigned long flags, const std::string& device, jack_port_t*& port)
    {
        port = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, flags, 0);
        if (!port)
            return alive_.load() ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
        if (device == name_ + ":" + portName)
            return MMSYSERR_NOERROR;  // the program's own port: wired by a patchbay, if at all
        const bool input = flags & JackPortIsInput;
        const int connected = input ? jack_connect(client_, device.c_str(), jack_port_name(port))
                                    : jack_connect(client_, jack_port_name(port), device.c_str());
        if (connected != 0 && connected != EEXIST) {
            jack_port_unregister(client_, port);
            port = nullptr;
            return MIDIERR_NODEVICE;
        }
        // The server applies a new connection from a later cycle on; what is sent before the
        // graph shows it would be lost, so the first note waits for the wire to be live.
        for (int waited = 0; waited < 500 && jack_port_connected(port) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return MMSYSERR_NOERROR;
    }

    void Unregister(jack_port_t*& port)
    {
        // A client whose server has gone can no longer unregister; closing the client frees it.
        if (port && alive_.load())
            jack_port_unregister(client_, port);
        port = nullptr;
    }

    static int Process(jack_nframes_t frames, void* arg) noexcept
    {
        auto& self = *static_cast<JackBackend*>(arg);
        if (const DeliveryPass pass(self.input_.gate); pass) {
            void* buffer = jack_port_get_buffer(self.input_.port, frames);
            const jack_nframes_t count = jack_midi_get_event_count(buffer);
            for (jack_nframes_t i = 0; i < count; ++i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, i) == 0)
                    self.input_.receiver->Receive(std::span(event.buffer, event.size));
            }
        }
        if (const DeliveryPass pass(self.output_.gate); pass) {
            void* buffer = jack_port_get_buffer(self.output_.port, frames);
            jack_midi_clear_buffer(buffer);
            jack_ringbuffer_t* ring = self.output_.ring;
            std::uint32_t length;
            while (jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
                   jack_ringbuffer_read_space(ring) >= sizeof length + length) {
                // What does not fit this cycle waits for the next, in order.
                jack_midi_data_t* target = jack_midi_event_reserve(buffer, 0, length);
                if (!target)
                    break;
                jack_ringbuffer_read_advance(ring, sizeof length);
                jack_ringbuffer_read(ring, reinterpret_cast<char*>(target), length);
            }
        }
        return 0;
    }

    static void Shutdown(jack_status_t, const char*, void* arg) noexcept
    {
        static_cast<JackBackend*>(arg)->alive_.store(false);
    }

    jack_client_t* client_;
    const std::string name_;
    std::atomic<bool> alive_{true};
    InputSlot input_;
    OutputSlot output_;

    friend class JackOutput;
};

JackInput::~JackInput() { backend_.CloseInput(); }

JackOutput::~JackOutput() { backend_.CloseOutput(); }

MMRESULT JackOutput::Queue(std::span<const std::uint8_t> message)
{
    if (!backend_.Available())
        return MMSYSERR_NODRIVER;
    const auto length = static_cast<std::uint32_t>(message.size());
    if (jack_ringbuffer_write_space(slot_.ring) < sizeof length + length)
        return MIDIERR_NOTREADY;
    jack_ringbuffer_write(slot_.ring, reinterpret_cast<const char*>(&length), sizeof length);
    jack_ringbuffer_write(slot_.ring, reinterpret_cast<const char*>(message.data()), length);
    return MMSYSERR_NOERROR;
}

MMRESULT JackOutput::SendShort(std::span<const std::uint8_t> message) { return Queue(message); }

MMRESULT JackOutput::SendLong(std::span<const std::uint8_t> bytes)
{
    failed_ = false;
    parser_.Feed(bytes);
    return failed_ ? MIDIERR_NOTREADY : MMSYSERR_NOERROR;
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
    if (!backend->Activate()) {
        reason = "JACK would not activate the client";
        return nullptr;
    }
    return backend;
}
