// The ALSA sequencer: one client "keyshaper", the same device model as JACK (other clients'
// ports by "client:port", then the program's own port), a dedicated input thread that is the
// delivery thread, and direct output.
#include "platform/messages/PostedMessages.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MidiBackend.h"
#include "platform/sysutils/Messages.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

inline namespace keyshaper_platform {

namespace {

constexpr std::size_t LargestEvent = 64 * 1024;

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct SequencerAddress {
    int client = -1;
    int port = -1;
};

class AlsaBackend;

class AlsaInput final : public MidiBackendInput {
public:
    explicit AlsaInput(AlsaBackend& backend) : backend_(backend) {}
    ~AlsaInput() override;

private:
    AlsaBackend& backend_;
};

class AlsaOutput final : public MidiBackendOutput {
public:
    AlsaOutput(AlsaBackend& backend, snd_seq_t* seq, std::mutex& handleLock, int port, snd_midi_event_t* encoder)
        : backend_(backend), seq_(seq), handleLock_(handleLock), port_(port), encoder_(encoder)
    {
    }
    ~AlsaOutput() override;
    MidiPortError SendShort(std::span<const std::uint8_t> message) override { return Send(message); }
    MidiPortError SendLong(std::span<const std::uint8_t> bytes) override { return Send(bytes); }
    MidiPortError Reset() override
    {
        snd_midi_event_reset_encode(encoder_);
        return MidiPortError::None;
    }

private:
    MidiPortError Send(std::span<const std::uint8_t> bytes)
    {
        const auto* data = bytes.data();
        long left = static_cast<long>(bytes.size());
        while (left > 0) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            const long used = snd_midi_event_encode(encoder_, data, left, &event);
            if (used <= 0)
                return MidiPortError::BadData;
            data += used;
            left -= used;
            if (event.type == SND_SEQ_EVENT_NONE)
                continue;  // more bytes needed to finish this event
            event.source.port = static_cast<unsigned char>(port_);
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            const std::lock_guard lock(handleLock_);
            if (snd_seq_event_output_direct(seq_, &event) < 0)
                return MidiPortError::NotReady;
        }
        return MidiPortError::None;
    }

    AlsaBackend& backend_;
    snd_seq_t* seq_;
    std::mutex& handleLock_;
    int port_;
    snd_midi_event_t* encoder_;
};

class AlsaBackend final : public MidiBackend {
public:
    // Takes the sequencer handle and the coders; the caller has checked every one of them.
    AlsaBackend(snd_seq_t* seq, snd_midi_event_t* decoder, snd_midi_event_t* encoder, int stopFd)
        : seq_(seq), client_(snd_seq_client_id(seq)), decoder_(decoder), encoder_(encoder), stopFd_(stopFd)
    {
        snd_midi_event_no_status(decoder_, 1);  // returns nothing to check
    }
    ~AlsaBackend() override
    {
        snd_midi_event_free(decoder_);
        snd_midi_event_free(encoder_);
        snd_seq_close(seq_);
        ::close(stopFd_);
    }

    const char* Name() const override { return "alsa"; }

    std::vector<std::string> InputDevices() override
    {
        return Ports(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, "midi_in");
    }
    std::vector<std::string> OutputDevices() override
    {
        return Ports(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, "midi_out");
    }

    MidiPortError OpenInput(const std::string& device, MidiReceiver& receiver,
                            std::unique_ptr<MidiBackendInput>& input) override
    {
        if (inputPort_ >= 0)
            return MidiPortError::InUse;
        const int port = snd_seq_create_simple_port(seq_, "midi_in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0)
            return MidiPortError::NoMemory;
        if (device != "keyshaper:midi_in") {
            const SequencerAddress source = Find(device, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
            if (source.client < 0 || snd_seq_connect_from(seq_, port, source.client, source.port) < 0) {
                snd_seq_delete_simple_port(seq_, port);
                return MidiPortError::NoDevice;
            }
        }
        inputPort_ = port;
        receiver_ = &receiver;
        snd_midi_event_reset_decode(decoder_);
        gate_.Open();
        std::uint64_t ignored;
        [[maybe_unused]] const ssize_t n = ::read(stopFd_, &ignored, sizeof ignored);
        thread_ = std::thread([this] { InputLoop(); });
        input = std::make_unique<AlsaInput>(*this);
        return MidiPortError::None;
    }

    MidiPortError OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override
    {
        if (outputPort_ >= 0)
            return MidiPortError::InUse;
        const SequencerAddress target = device == "keyshaper:midi_out"
                                            ? SequencerAddress{}
                                            : Find(device, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
        if (device != "keyshaper:midi_out" && target.client < 0)
            return MidiPortError::NoDevice;
        // The input thread may be reading from the same handle.
        const std::lock_guard lock(handleLock_);
        const int port = snd_seq_create_simple_port(seq_, "midi_out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0)
            return MidiPortError::NoMemory;
        if (target.client >= 0 && snd_seq_connect_to(seq_, port, target.client, target.port) < 0) {
            snd_seq_delete_simple_port(seq_, port);
            return MidiPortError::NoDevice;
        }
        outputPort_ = port;
        snd_midi_event_reset_encode(encoder_);
        output = std::make_unique<AlsaOutput>(*this, seq_, handleLock_, port, encoder_);
        return MidiPortError::None;
    }

    void CloseInput()
    {
        gate_.Close();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
        if (thread_.joinable())
            thread_.join();
        snd_seq_delete_simple_port(seq_, inputPort_);
        inputPort_ = -1;
        receiver_ = nullptr;
    }
    void CloseOutput()
    {
        const std::lock_guard lock(handleLock_);
        snd_seq_delete_simple_port(seq_, outputPort_);
        outputPort_ = -1;
    }

private:
    std::vector<std::string> Ports(unsigned capabilities, const char* ownPort)
    {
        std::vector<std::string> names;
        ForEachPort(capabilities, [&](const std::string& name, SequencerAddress) {
            names.push_back(name);
            return false;
        });
        names.push_back(std::string("keyshaper:") + ownPort);
        return names;
    }

    SequencerAddress Find(const std::string& device, unsigned capabilities)
    {
        SequencerAddress found;
        ForEachPort(capabilities, [&](const std::string& name, SequencerAddress address) {
            if (name != device)
                return false;
            found = address;
            return true;
        });
        return found;
    }

    // Visits the other clients' ports that have the capabilities, as "client:port".
    template <class Visit>
    void ForEachPort(unsigned capabilities, Visit visit)
    {
        // One query at a time under the handle's lock, so the input thread never waits for a list.
        const auto nextClient = [this](snd_seq_client_info_t* c) {
            const std::lock_guard lock(handleLock_);
            return snd_seq_query_next_client(seq_, c);
        };
        const auto nextPort = [this](snd_seq_port_info_t* p) {
            const std::lock_guard lock(handleLock_);
            return snd_seq_query_next_port(seq_, p);
        };
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (nextClient(client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || id == client_)
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (nextPort(port) >= 0) {
                if ((snd_seq_port_info_get_capability(port) & capabilities) != capabilities)
                    continue;
                const std::string name =
                    std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
                if (visit(name, SequencerAddress{id, snd_seq_port_info_get_port(port)}))
                    return;
            }
        }
    }

    // The delivery thread: waits for events or the stop signal, decodes each event to bytes.
    void InputLoop()
    {
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
        fds.back() = pollfd{stopFd_, POLLIN, 0};
        std::vector<std::uint8_t> bytes(LargestEvent);
        while (gate_.IsOpen()) {
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds.back().revents & POLLIN)
                return;
            snd_seq_event_t* event = nullptr;
            // The handle is shared with the MIDI thread, and alsa-lib does not guard it: the
            // lock covers the read only, never the delivery to the receiver.
            while (ReadEvent(event)) {
                if (event->dest.port != inputPort_)
                    continue;
                const DeliveryPass pass(gate_);
                if (!pass)
                    return;
                if (event->type == SND_SEQ_EVENT_SYSEX) {
                    Hand(std::span(static_cast<const std::uint8_t*>(event->data.ext.ptr), event->data.ext.len));
                } else {
                    const long n = snd_midi_event_decode(decoder_, bytes.data(), static_cast<long>(bytes.size()), event);
                    if (n > 0)
                        Hand(std::span(bytes.data(), static_cast<std::size_t>(n)));
                }
            }
        }
    }

    // Hands the bytes over whole: while every receive buffer is with the program, this thread
    // waits for the program to give one back (a long system-exclusive message is never cut).
    void Hand(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const std::size_t taken = receiver_->Offer(bytes);
            bytes = bytes.subspan(taken);
            if (bytes.empty())
                break;
            if (!gate_.IsOpen() || !WaitForPostedMessagesHandled(receiver_->AnsweringLoop(), PostedMessageMark(receiver_->AnsweringLoop()),
                                                                 std::chrono::milliseconds(500)) ||
                receiver_->Offer(bytes.first(1)) == 0) {
                receiver_->Lose(bytes);
                break;
            }
            bytes = bytes.subspan(1);
        }
    }

    bool ReadEvent(snd_seq_event_t*& event)
    {
        const std::lock_guard lock(handleLock_);
        return snd_seq_event_input(seq_, &event) >= 0 && event;
    }

    snd_seq_t* seq_;
    std::mutex handleLock_;
    const int client_;
    snd_midi_event_t* decoder_;
    snd_midi_event_t* encoder_;
    int stopFd_;
    int inputPort_ = -1;
    int outputPort_ = -1;
    MidiReceiver* receiver_ = nullptr;
    DeliveryGate gate_;
    std::thread thread_;
};

AlsaInput::~AlsaInput() { backend_.CloseInput(); }
AlsaOutput::~AlsaOutput() { backend_.CloseOutput(); }

} // namespace

std::unique_ptr<MidiBackend> MakeAlsaMidiBackend(std::string& reason)
{
    // The reason is reported once by the backend choice; alsa-lib's own line would only repeat it.
    snd_lib_error_set_handler(QuietAlsa);
    snd_seq_t* seq = nullptr;
    const int error = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    snd_lib_error_set_handler(nullptr);
    if (error < 0) {
        reason = FilledText(TranslatedText("MidiSystem", "cannot open the ALSA sequencer /dev/snd/seq: %1"), {snd_strerror(error)});
        return nullptr;
    }
    // Patchbays and users find the client by its name; a blocking handle would stall the input
    // thread's reads and the program's sends.
    int refused = snd_seq_set_client_name(seq, "keyshaper");
    if (refused >= 0)
        refused = snd_seq_nonblock(seq, 1);
    if (refused < 0) {
        reason = FilledText(TranslatedText("MidiSystem", "the ALSA sequencer opened, but would not take the client's name or "
                                                          "non-blocking mode: %1"),
                            {snd_strerror(refused)});
        snd_seq_close(seq);
        return nullptr;
    }
    snd_midi_event_t* decoder = nullptr;
    snd_midi_event_t* encoder = nullptr;
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (snd_midi_event_new(LargestEvent, &decoder) < 0 || snd_midi_event_new(LargestEvent, &encoder) < 0 || stopFd < 0) {
        reason = TranslatedText("MidiSystem", "the ALSA sequencer opened, but its event coders or stop signal could not be had");
        if (decoder)
            snd_midi_event_free(decoder);
        if (encoder)
            snd_midi_event_free(encoder);
        if (stopFd >= 0)
            ::close(stopFd);
        snd_seq_close(seq);
        return nullptr;
    }
    return std::make_unique<AlsaBackend>(seq, decoder, encoder, stopFd);
}

} // namespace keyshaper_platform
