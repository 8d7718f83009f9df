// JACK: one client "keyshaper". Input devices are the other clients' MIDI output ports, output
// devices their MIDI input ports, each list ending with the program's own unconnected port.
// The process callback hands input to the device and writes queued output; it allocates
// nothing and takes no lock, and its one wait (for the program to answer) is bounded.
#include "platform/memory/Resident.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiApi.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiByteParser.h"
#include "platform/midi/jack/AnswerWriter.h"
#include "platform/midi/jack/InputHandOver.h"
#include "platform/sysutils/Messages.h"
#include "platform/sysutils/ProgramLog.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/thread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

inline namespace keyshaper_platform {

namespace {

constexpr std::size_t OutputRingBytes = 1 << 18;
constexpr std::size_t LargestSysex = 64 * 1024;

void QuietJack(const char*) {}
void ReportJackError(const char* message) { SayOnStderr("JACK: " + std::string(message ? message : "")); }

// The program's own port, registered on first use and kept until the client closes, so that
// connections made by others (a patchbay, jack_connect) survive every close and open: opening
// connects it to the chosen device, closing takes only that connection away again.
struct OwnPort {
    std::atomic<jack_port_t*> port{nullptr};  // set once by the MIDI thread, read by the process callback
    std::string wiredTo;                       // the connection opening made, to undo on close
};

struct InputSlot {
    DeliveryGate gate;
    OwnPort own;
    MidiReceiver* receiver = nullptr;
};

struct OutputSlot {
    DeliveryGate gate;
    OwnPort own;
    MessageRing<OutputRingBytes> ring;  // the MIDI thread writes, process callback reads
};

class JackBackend;

class JackInput final : public MidiBackendInput {
public:
    explicit JackInput(JackBackend& backend) : backend_(backend) {}
    ~JackInput() override;
    // From now on the input's stamps count from here.
    MidiPortError Start() override;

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
    MidiPortError SendShortAt(std::span<const std::uint8_t> message, std::uint32_t stamp) override;
    MidiPortError SendLongAt(std::span<const std::uint8_t> bytes, std::uint32_t stamp) override;
    MidiPortError Reset() override
    {
        parser_.Reset();
        sysex_.clear();
        oversized_ = false;
        return MidiPortError::None;
    }
    std::uint64_t DroppedMessages() const override { return dropped_; }
    std::uint64_t CutOffMessages() const override { return cutOff_; }

    // A JACK MIDI event is one whole message, so the pieces of a sysex are joined up to its F7;
    // one larger than a cycle's port can carry then leaves in pieces, a cycle each.
    void OnShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
    {
        const std::uint8_t bytes[3] = {status, data1, data2};
        const int length = MidiDataLength(status);
        if (const MidiPortError error =
                Queue(std::span(bytes, static_cast<std::size_t>(length < 0 ? 0 : length) + 1), stamp_);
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
        if (!complete)
            ++cutOff_;
        else if (oversized_)
            ++dropped_;
        else if (const MidiPortError error = Queue(sysex_, stamp_); error != MidiPortError::None)
            failed_ = error;
        sysex_.clear();
        oversized_ = false;
    }

private:
    MidiPortError Queue(std::span<const std::uint8_t> message, std::optional<std::uint32_t> stamp);
    MidiPortError Feed(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> stamp);

    std::optional<std::uint32_t> stamp_;  // of the input the message being sent answers

    JackBackend& backend_;
    OutputSlot& slot_;
    MidiByteParser<JackOutput> parser_;
    std::vector<std::uint8_t> sysex_;
    bool oversized_ = false;
    MidiPortError failed_ = MidiPortError::None;
    std::uint64_t dropped_ = 0;  // longer than a JACK event carries
    std::uint64_t cutOff_ = 0;   // a status byte came before the end
};

class JackBackend final : public MidiBackend {
public:
    explicit JackBackend(jack_client_t* client) : client_(client), name_(jack_get_client_name(client))
    {
        // Best effort: a refused lock leaves the ring usable, only less safe from paging.
        ::mlock(&output_.ring, sizeof output_.ring);
        ::mlock(&handOver_, sizeof handOver_);
        ::mlock(&answers_, sizeof answers_);
        ::mlock(&writer_, sizeof writer_);
        PeriodChanged(jack_get_buffer_size(client_), this);
        callbacksSet_ =
            jack_set_process_callback(client_, &JackBackend::Process, this) == 0 &&
            jack_set_buffer_size_callback(client_, &JackBackend::PeriodChanged, this) == 0 &&
            // JACK's notification thread: ports and clients that come and go change the lists.
            jack_set_port_registration_callback(
                client_, [](jack_port_id_t, int, void*) { NotifyMidiDevicesChanged(); }, nullptr) == 0 &&
            jack_set_client_registration_callback(
                client_, [](const char*, int, void*) { NotifyMidiDevicesChanged(); }, nullptr) == 0 &&
            // A renamed port is one that went (its old name) and one that came (its new name).
            jack_set_port_rename_callback(
                client_, [](jack_port_id_t, const char*, const char*, void*) { NotifyMidiDevicesChanged(); },
                nullptr) == 0 &&
            jack_set_xrun_callback(client_, &JackBackend::LateCycle, this) == 0;
        jack_on_info_shutdown(client_, &JackBackend::Shutdown, this);  // returns nothing to check
    }
    ~JackBackend() override
    {
        // The own ports' descriptions go with them (a server keeps a property past its port).
        if (Available())
            for (const OwnPort* own : {&input_.own, &output_.own})
                if (jack_port_t* port = own->port.load())
                    jack_remove_properties(client_, jack_port_uuid(port));
        // A server that has gone cannot take the close: the client is gone with it, nothing is left
        // to undo, but the user hears of a server that refused it.
        if (jack_client_close(client_) != 0 && Available())
            SayOnStderr(TranslatedText("MidiSystem", "the JACK server did not take Keyshaper's client back"));
        // Fails only for pages that were never locked (the lock is a wish, not a need): nothing to do.
        static_cast<void>(::munlock(&output_.ring, sizeof output_.ring));
        static_cast<void>(::munlock(&handOver_, sizeof handOver_));
        static_cast<void>(::munlock(&answers_, sizeof answers_));
        static_cast<void>(::munlock(&writer_, sizeof writer_));
    }
    // Every callback was taken: a client without them would pass nothing and follow no port.
    bool CallbacksSet() const { return callbacksSet_; }
    bool Activate() { return jack_activate(client_) == 0; }

    const char* Name() const override { return "jack"; }
    bool Available() const override { return alive_.load(); }
    bool LateCycles(std::uint64_t& count) const override
    {
        count = lateCycles_.load(std::memory_order_relaxed);
        return true;
    }

    TMidiDeviceNaming Naming(const std::string& device) override
    {
        TMidiDeviceNaming naming;
        const jack_port_t* port = alive_.load() ? jack_port_by_name(client_, device.c_str()) : nullptr;
        if (!port)
            return naming;
        const jack_uuid_t uuid = jack_port_uuid(port);
        const auto property = [&](const char* key) {
            std::string text;
            char* value = nullptr;
            char* type = nullptr;
            if (jack_get_property(uuid, key, &value, &type) == 0 && value)
                text = value;
            jack_free(value);
            jack_free(type);
            return text;
        };
        naming.Label = property(JACK_METADATA_PRETTY_NAME);
        // The hardware where the server names it; else the pretty name, which the ALSA bridges
        // take from the device, whatever number its port has.
        naming.Device = property(JACK_METADATA_HARDWARE);
        if (naming.Device.empty())
            naming.Device = naming.Label;
        return naming;
    }
    std::vector<std::string> InputDevices() override { return Ports(JackPortIsOutput, "midi_in"); }
    std::vector<std::string> OutputDevices() override { return Ports(JackPortIsInput, "midi_out"); }

    MidiPortError OpenInput(const std::string& device, MidiReceiver& receiver,
                            std::unique_ptr<MidiBackendInput>& input) override
    {
        if (input_.receiver)
            return MidiPortError::InUse;
        if (const MidiPortError error = Wire("midi_in", JackPortIsInput, device, input_.own); error != MidiPortError::None)
            return error;
        input_.receiver = &receiver;
        input_.gate.Open();
        input = std::make_unique<JackInput>(*this);
        return MidiPortError::None;
    }

    MidiPortError OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override
    {
        if (output_.gate.IsOpen())
            return MidiPortError::InUse;
        if (const MidiPortError error = Wire("midi_out", JackPortIsOutput, device, output_.own); error != MidiPortError::None)
            return error;
        // What a previous opening left unsent stays behind with it.
        while (output_.ring.PeekLength() >= 0)
            output_.ring.Skip();
        writer_.ClearOutgoing();
        output_.gate.Open();
        output = std::make_unique<JackOutput>(*this, output_);
        return MidiPortError::None;
    }

    void InputStarted() { inputStart_.store(jack_frame_time(client_), std::memory_order_relaxed); }

    void CloseInput()
    {
        input_.gate.Close();
        handOver_.Clear();
        Unwire(input_.own, true);
        input_.receiver = nullptr;
    }
    void CloseOutput()
    {
        // What the output sent last (the reset's note-offs, say) leaves before it closes.
        WaitUntilSent();
        output_.gate.Close();
        Unwire(output_.own, false);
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

    // What a patchbay shows of an own port: a name in the user's language, both ports in one
    // group, in order. A server without metadata refuses it, and the ports are shown by name.
    void Describe(jack_port_t* port, bool input)
    {
        const jack_uuid_t uuid = jack_port_uuid(port);
        const std::string pretty = input ? TranslatedText("MidiSystem", "Keyshaper in") : TranslatedText("MidiSystem", "Keyshaper out");
        jack_set_property(client_, uuid, JACK_METADATA_PRETTY_NAME, pretty.c_str(), "text/plain");
        jack_set_property(client_, uuid, JACK_METADATA_PORT_GROUP, "Keyshaper", "text/plain");
        jack_set_property(client_, uuid, JACK_METADATA_ORDER, input ? "1" : "2", "http://www.w3.org/2001/XMLSchema#integer");
    }

    // The own port (registered the first time) connected to the device; the own port's name
    // leaves it as others wired it.
    MidiPortError Wire(const char* portName, unsigned long flags, const std::string& device, OwnPort& own)
    {
        if (!alive_.load())
            return MidiPortError::NoDriver;
        jack_port_t* port = own.port.load();
        if (!port) {
            port = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, flags, 0);
            if (!port)
                return MidiPortError::InUse;
            own.port.store(port);
            Describe(port, flags & JackPortIsInput);
        }
        if (device == name_ + ":" + portName)
            return MidiPortError::None;  // the program's own port: wired by a patchbay, if at all
        const bool input = flags & JackPortIsInput;
        const char* source = input ? device.c_str() : jack_port_name(port);
        const char* destination = input ? jack_port_name(port) : device.c_str();
        const int connected = jack_connect(client_, source, destination);
        if (connected != 0 && connected != EEXIST)
            return MidiPortError::NoDevice;
        // A connection that was there before (made by hand) is not ours to take away on close.
        own.wiredTo = connected == 0 ? device : std::string();
        // The server applies a new connection from a later cycle on; what is sent before the
        // graph shows it would be lost, so the first note waits for the wire to be live.
        for (int waited = 0; waited < 500 && !jack_port_connected_to(port, device.c_str()); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The server took the connection and will apply it: the device is wired, but what is
        // played before the graph shows it may be lost, and the user hears so.
        if (!jack_port_connected_to(port, device.c_str()))
            SayOnStderr(FilledText(TranslatedText("MidiSystem", "the JACK server took the connection to %1 but did not show it "
                                                                 "within half a second: the first notes may be lost"),
                                   {device}));
        return MidiPortError::None;
    }

    void Unwire(OwnPort& own, bool input)
    {
        // A client whose server has gone has no connections left to take away.
        jack_port_t* port = own.port.load();
        if (port && !own.wiredTo.empty() && alive_.load()) {
            const char* ours = jack_port_name(port);
            // Refused only when the connection has gone already (the device went away).
            if (input)
                jack_disconnect(client_, own.wiredTo.c_str(), ours);
            else
                jack_disconnect(client_, ours, own.wiredTo.c_str());
        }
        own.wiredTo.clear();
    }

    // Waits, a few periods (and a fifth of a second) at most, until the process callback has
    // taken everything queued: on a busy machine a cycle may come tens of milliseconds late.
    void WaitUntilSent()
    {
        using std::chrono::milliseconds, std::chrono::nanoseconds;
        const nanoseconds eightPeriods = waitLimit_.load(std::memory_order_relaxed) * 32;  // the limit is a quarter
        const auto bound =
            std::chrono::steady_clock::now() + std::clamp(eightPeriods, nanoseconds(milliseconds(200)), nanoseconds(milliseconds(500)));
        while (alive_.load() && output_.ring.Count() > 0 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Input first; then, within a share of the period, the program's answer; then the answers
    // at the frames of the input they answer.
    static int Process(jack_nframes_t frames, void* arg) noexcept
    {
        auto& self = *static_cast<JackBackend*>(arg);
        const auto deadline = self.AnswerDeadline();
        // A closed device's port stays registered: its input is not heard, its output stays silent.
        if (const DeliveryPass pass(self.input_.gate); pass) {
            const CycleClock clock{jack_last_frame_time(self.client_), self.inputStart_.load(std::memory_order_relaxed),
                                   jack_get_sample_rate(self.client_)};
            self.handOver_.Deliver(*self.input_.receiver, self.input_.gate,
                                   jack_port_get_buffer(self.input_.own.port.load(), frames), self.output_.gate.IsOpen(),
                                   deadline, clock, self.answers_);
        }
        jack_port_t* const output = self.output_.own.port.load();
        if (const DeliveryPass pass(self.output_.gate); pass)
            self.writer_.Write(jack_port_get_buffer(output, frames), self.output_.ring, frames, self.answers_);
        else if (output)
            jack_midi_clear_buffer(jack_port_get_buffer(output, frames));
        return 0;
    }

    // How long the program may take to answer in this cycle: a quarter of a period at most, and
    // never past the time left before the cycle must be done, less a quarter period for the
    // clients after this one. After a late cycle it gets no time at all until the cycles come
    // evenly again, so that a server already behind is not held back further.
    InputHandOver::Clock::time_point AnswerDeadline() noexcept
    {
        const auto now = InputHandOver::Clock::now();
        const auto share = waitLimit_.load(std::memory_order_relaxed);
        jack_nframes_t frame = 0;
        jack_time_t start = 0, next = 0;
        float period = 0;
        if (jack_get_cycle_times(client_, &frame, &start, &next, &period) != 0 || period <= 0)
            return now + share;  // no cycle times from this server: the share alone
        const auto late = lateCycles_.load(std::memory_order_relaxed);
        const bool even = previousStart_ != 0 && late == previousLate_ &&
                          std::abs(static_cast<double>(start - previousStart_) - period) < period / 4;
        previousStart_ = start;
        previousLate_ = late;
        evenCycles_ = even ? std::min(evenCycles_ + 1, EvenCyclesToWait) : 0;
        if (evenCycles_ < EvenCyclesToWait)
            return now;
        const jack_time_t clock = jack_get_time();
        const double leftMicroseconds = static_cast<double>(next) - static_cast<double>(clock) - period / 4;
        if (leftMicroseconds <= 0)
            return now;
        const auto left = std::chrono::nanoseconds(static_cast<std::int64_t>(leftMicroseconds * 1000));
        return now + std::min(share, left);
    }

    static int LateCycle(void* arg) noexcept
    {
        static_cast<JackBackend*>(arg)->lateCycles_.fetch_add(1, std::memory_order_relaxed);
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
    // The process thread's: the input handed over, the inputs it answers, the answers written.
    InputHandOver handOver_;
    CycleAnswers answers_;
    AnswerWriter writer_;
    std::atomic<std::chrono::nanoseconds> waitLimit_{std::chrono::nanoseconds{0}};
    std::atomic<std::uint64_t> lateCycles_{0};  // counted on JACK's notification thread
    std::atomic<jack_nframes_t> inputStart_{0};  // the frame time the input started at
    // The process thread's own: how evenly the last cycles came.
    static constexpr unsigned EvenCyclesToWait = 4;
    jack_time_t previousStart_ = 0;
    std::uint64_t previousLate_ = 0;
    unsigned evenCycles_ = 0;

    friend class JackOutput;
};

JackInput::~JackInput() { backend_.CloseInput(); }

JackOutput::~JackOutput() { backend_.CloseOutput(); }

MidiPortError JackInput::Start()
{
    backend_.InputStarted();
    return MidiPortError::None;
}

MidiPortError JackOutput::Queue(std::span<const std::uint8_t> message, std::optional<std::uint32_t> stamp)
{
    if (!backend_.Available())
        return MidiPortError::NoDriver;
    return slot_.ring.Write(AnswerHead::Make(stamp), message) ? MidiPortError::None : MidiPortError::NotReady;
}

// Through the parser too: a short message that comes while a system-exclusive message is still
// open cuts that one off, as it would on a MIDI cable.
MidiPortError JackOutput::SendShort(std::span<const std::uint8_t> message) { return Feed(message, std::nullopt); }

MidiPortError JackOutput::SendShortAt(std::span<const std::uint8_t> message, std::uint32_t stamp)
{
    return Feed(message, stamp);
}

MidiPortError JackOutput::Feed(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> stamp)
{
    failed_ = MidiPortError::None;
    stamp_ = stamp;
    parser_.Feed(bytes);
    return failed_;
}

MidiPortError JackOutput::SendLong(std::span<const std::uint8_t> bytes) { return Feed(bytes, std::nullopt); }

MidiPortError JackOutput::SendLongAt(std::span<const std::uint8_t> bytes, std::uint32_t stamp)
{
    return Feed(bytes, stamp);
}

// The stack the answering thread runs its handlers on, touched and locked (where the limits allow)
// before it answers its first cycle, so that a deeper call than before meets no fault, which would
// wait for the process's memory map while another thread of the program holds it.
[[gnu::noinline]] void KeepStackResident()
{
    constexpr std::size_t Depth = 256 * 1024;
    std::array<volatile unsigned char, Depth> below{};
    KeepResident(const_cast<unsigned char*>(&below[0]), Depth);
}

// The process callback waits for the answer of the thread that handles the input (the MIDI
// thread, which opens the backend), so that thread should be scheduled as promptly as the graph:
// just below JACK's own clients, when the limits allow. Nothing started from it afterwards
// inherits the priority, and no other thread of the program takes it: the window thread, Qt's
// helper threads and the programs they start run as ordinary tasks.
void RaiseAnsweringThread(jack_client_t* client)
{
    if (!jack_is_realtime(client)) {
        SayOnStderr(TranslatedText("MidiSystem", "JACK runs without realtime scheduling; so does the MIDI thread"));
        return;
    }
    sched_param param{};
    param.sched_priority = std::max(1, jack_client_real_time_priority(client) - 1);
    KeepStackResident();
    // For the calling thread alone (pid 0), as Linux applies a policy per thread.
    if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0)
        SayOnStderr(FilledText(TranslatedText("MidiSystem", "the MIDI thread could not take realtime priority %1 (%2): on a "
                                                            "busy machine a note may leave a cycle late"),
                               {std::to_string(param.sched_priority), std::strerror(errno)}));
}

} // namespace

std::unique_ptr<MidiBackend> MakeJackMidiBackend(std::string& reason)
{
    // libjack copies the server's name into a fixed buffer unchecked: a longer one smashes its stack.
    constexpr std::size_t LongestServerName = 255;
    if (const char* server = std::getenv("JACK_DEFAULT_SERVER"); server && std::strlen(server) > LongestServerName) {
        reason = FilledText(TranslatedText("MidiSystem", "JACK_DEFAULT_SERVER is %1 characters long; JACK takes server names of at most %2"),
                            {std::to_string(std::strlen(server)), std::to_string(LongestServerName)});
        return nullptr;
    }
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(MidiClientName().c_str(), JackNoStartServer, &status);
    jack_set_error_function(ReportJackError);
    if (!client) {
        reason = (status & JackServerFailed) ? TranslatedText("MidiSystem", "cannot connect to a JACK server") : TranslatedText("MidiSystem", "JACK refused the client");
        return nullptr;
    }
    auto backend = std::make_unique<JackBackend>(client);
    if (!backend->CallbacksSet()) {
        reason = TranslatedText("MidiSystem", "JACK refused the client's callbacks");
        return nullptr;
    }
    if (!backend->Activate()) {
        reason = TranslatedText("MidiSystem", "JACK would not activate the client");
        return nullptr;
    }
    RaiseAnsweringThread(client);
    return backend;
}

} // namespace keyshaper_platform
