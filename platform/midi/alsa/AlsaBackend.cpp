// The ALSA sequencer: the same device model as JACK (other clients' ports by "client:port", then
// the program's own port), a dedicated input thread that is the delivery thread, and direct output.
//
// Three clients, all named "keyshaper", because alsa-lib does not guard a handle against two
// threads: one reads what comes in (the input thread alone), one sends (whoever sends, one at a
// time), and one lists the ports and follows the system's announcements of ports that come and
// go. A note passes without a lock; the lists and the announcements share one, off that path.
#include "platform/messages/PostedMessages.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MidiApi.h"
#include "platform/midi/MidiBackend.h"
#include "platform/sysutils/Messages.h"
#include "platform/sysutils/ProgramLog.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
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

// One client of the sequencer, closed with it.
class SequencerClient {
public:
    explicit SequencerClient(snd_seq_t* seq) : seq_(seq), id_(snd_seq_client_id(seq)) {}
    ~SequencerClient() { snd_seq_close(seq_); }
    SequencerClient(const SequencerClient&) = delete;
    SequencerClient& operator=(const SequencerClient&) = delete;

    snd_seq_t* Handle() const { return seq_; }
    int Id() const { return id_; }

    // A port of this client that others see (or, hidden, one that only listens).
    int CreatePort(const char* name, unsigned capabilities)
    {
        return snd_seq_create_simple_port(seq_, name, capabilities, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    // A port that stays behind would keep its connections, and a patchbay would show it.
    void DeletePort(int port, const char* name)
    {
        if (const int error = snd_seq_delete_simple_port(seq_, port); error < 0)
            SayOnStderr(FilledText(TranslatedText("MidiSystem", "the ALSA sequencer would not remove the port keyshaper:%1: %2"),
                                   {name, snd_strerror(error)}));
    }
    // What to wait on for events, with a last entry left for a stop signal; empty when the
    // sequencer would not say.
    std::vector<pollfd> PollDescriptors(int stopFd)
    {
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        if (count <= 0)
            return {};
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        if (snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN) != count)
            return {};
        fds.back() = pollfd{stopFd, POLLIN, 0};
        return fds;
    }

private:
    snd_seq_t* seq_;
    const int id_;
};

// A named, non-blocking client; nullptr with the reason when the sequencer refuses.
std::unique_ptr<SequencerClient> OpenClient(int mode, std::string& reason)
{
    // The reason is reported once by the backend choice; alsa-lib's own line would only repeat it.
    snd_lib_error_set_handler(QuietAlsa);
    snd_seq_t* seq = nullptr;
    const int error = snd_seq_open(&seq, "default", mode, 0);
    snd_lib_error_set_handler(nullptr);
    if (error < 0) {
        reason = FilledText(TranslatedText("MidiSystem", "cannot open the ALSA sequencer /dev/snd/seq: %1"), {snd_strerror(error)});
        return nullptr;
    }
    auto client = std::make_unique<SequencerClient>(seq);
    // Patchbays and users find the client by its name; a blocking handle would stall the input
    // thread's reads and the program's sends.
    int refused = snd_seq_set_client_name(seq, MidiClientName().c_str());
    if (refused >= 0)
        refused = snd_seq_nonblock(seq, 1);
    if (refused < 0) {
        reason = FilledText(TranslatedText("MidiSystem", "the ALSA sequencer opened, but would not take the client's name or "
                                                          "non-blocking mode: %1"),
                            {snd_strerror(refused)});
        return nullptr;
    }
    return client;
}

// An eventfd that tells a waiting thread to stop.
class StopSignal {
public:
    StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StopSignal()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Raise()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
    void Clear()
    {
        std::uint64_t ignored;
        [[maybe_unused]] const ssize_t n = ::read(fd_, &ignored, sizeof ignored);
    }

private:
    int fd_;
};

// The coders alsa-lib keeps between bytes and events.
struct EventCoder {
    snd_midi_event_t* coder = nullptr;
    EventCoder() { snd_midi_event_new(LargestEvent, &coder); }
    ~EventCoder()
    {
        if (coder)
            snd_midi_event_free(coder);
    }
    EventCoder(const EventCoder&) = delete;
    EventCoder& operator=(const EventCoder&) = delete;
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
    AlsaOutput(AlsaBackend& backend, snd_seq_t* seq, int port, snd_midi_event_t* encoder)
        : backend_(backend), seq_(seq), port_(port), encoder_(encoder)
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
            if (snd_seq_event_output_direct(seq_, &event) < 0)
                return MidiPortError::NotReady;
        }
        return MidiPortError::None;
    }

    AlsaBackend& backend_;
    snd_seq_t* seq_;
    int port_;
    snd_midi_event_t* encoder_;
};

class AlsaBackend final : public MidiBackend {
public:
    // Takes clients and coders the caller has checked.
    AlsaBackend(std::unique_ptr<SequencerClient> lists, std::unique_ptr<SequencerClient> input,
                std::unique_ptr<SequencerClient> output, std::unique_ptr<EventCoder> decoder, std::unique_ptr<EventCoder> encoder,
                std::unique_ptr<StopSignal> inputStop, std::unique_ptr<StopSignal> listsStop)
        : lists_(std::move(lists)), in_(std::move(input)), out_(std::move(output)), decoder_(std::move(decoder)),
          encoder_(std::move(encoder)), inputStop_(std::move(inputStop)), listsStop_(std::move(listsStop))
    {
        snd_midi_event_no_status(decoder_->coder, 1);  // returns nothing to check
        FollowAnnouncements();
    }
    ~AlsaBackend() override
    {
        listsStop_->Raise();
        if (announcements_.joinable())
            announcements_.join();
    }

    std::string Trouble() const override
    {
        return inputStopped_.load(std::memory_order_acquire) ? std::string(trouble_.data()) : std::string();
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
        const int port = in_->CreatePort("midi_in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
        if (port < 0)
            return MidiPortError::NoMemory;
        if (device != "keyshaper:midi_in") {
            const SequencerAddress source = Find(device, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
            if (source.client < 0 || snd_seq_connect_from(in_->Handle(), port, source.client, source.port) < 0) {
                in_->DeletePort(port, "midi_in");
                return MidiPortError::NoDevice;
            }
        }
        // Without them the input thread could only spin or wait forever.
        std::vector<pollfd> fds = in_->PollDescriptors(inputStop_->Fd());
        if (fds.empty()) {
            in_->DeletePort(port, "midi_in");
            return MidiPortError::Failed;
        }
        inputPort_ = port;
        receiver_ = &receiver;
        snd_midi_event_reset_decode(decoder_->coder);
        inputStopped_.store(false);
        gate_.Open();
        inputStop_->Clear();
        input_ = std::thread([this, fds = std::move(fds)]() mutable { InputLoop(fds); });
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
        const int port = out_->CreatePort("midi_out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
        if (port < 0)
            return MidiPortError::NoMemory;
        if (target.client >= 0 && snd_seq_connect_to(out_->Handle(), port, target.client, target.port) < 0) {
            out_->DeletePort(port, "midi_out");
            return MidiPortError::NoDevice;
        }
        outputPort_ = port;
        snd_midi_event_reset_encode(encoder_->coder);
        output = std::make_unique<AlsaOutput>(*this, out_->Handle(), port, encoder_->coder);
        return MidiPortError::None;
    }

    void CloseInput()
    {
        gate_.Close();
        inputStop_->Raise();
        if (input_.joinable())
            input_.join();
        in_->DeletePort(inputPort_, "midi_in");
        inputPort_ = -1;
        receiver_ = nullptr;
    }
    void CloseOutput()
    {
        out_->DeletePort(outputPort_, "midi_out");
        outputPort_ = -1;
    }

private:
    bool Ours(int client) const { return client == lists_->Id() || client == in_->Id() || client == out_->Id(); }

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
        const std::lock_guard lock(listsLock_);
        snd_seq_t* seq = lists_->Handle();
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || Ours(id))
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                if ((snd_seq_port_info_get_capability(port) & capabilities) != capabilities)
                    continue;
                const std::string name =
                    std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
                if (visit(name, SequencerAddress{id, snd_seq_port_info_get_port(port)}))
                    return;
            }
        }
    }

    // The system tells every subscriber of its announce port when a client or port comes, goes
    // or changes; the lists are then read again, as they are when JACK says so.
    void FollowAnnouncements()
    {
        const int port = lists_->CreatePort("announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT);
        int error = port;
        if (port >= 0)
            error = snd_seq_connect_from(lists_->Handle(), port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        std::vector<pollfd> fds;
        if (error >= 0) {
            fds = lists_->PollDescriptors(listsStop_->Fd());
            error = fds.empty() ? -EIO : 0;
        }
        if (error < 0) {
            SayOnStderr(FilledText(TranslatedText("MidiSystem", "the ALSA sequencer's announcements of ports that come and go "
                                                                 "cannot be followed (%1): the lists are read again once a second "
                                                                 "while a chosen device is absent"),
                                   {snd_strerror(error)}));
            return;
        }
        announcements_ = std::thread([this, fds = std::move(fds)]() mutable { AnnouncementLoop(fds); });
    }

    void AnnouncementLoop(std::vector<pollfd>& fds)
    {
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds.back().revents & POLLIN)
                return;
            bool changed = false;
            const std::lock_guard lock(listsLock_);
            for (;;) {
                snd_seq_event_t* event = nullptr;
                const int got = snd_seq_event_input(lists_->Handle(), &event);
                if (got == -ENOSPC) {
                    changed = true;  // some announcements were lost: read the lists anyway
                    continue;
                }
                if (got < 0 || !event)
                    break;
                switch (event->type) {
                case SND_SEQ_EVENT_CLIENT_START:
                case SND_SEQ_EVENT_CLIENT_EXIT:
                case SND_SEQ_EVENT_CLIENT_CHANGE:
                case SND_SEQ_EVENT_PORT_START:
                case SND_SEQ_EVENT_PORT_EXIT:
                case SND_SEQ_EVENT_PORT_CHANGE:
                    changed = changed || !Ours(event->data.addr.client);
                    break;
                default:
                    break;
                }
            }
            if (changed)
                NotifyMidiDevicesChanged();
        }
    }

    // The delivery thread: waits for events or the stop signal, decodes each event to bytes.
    void InputLoop(std::vector<pollfd>& fds)
    {
        std::vector<std::uint8_t> bytes(LargestEvent);
        snd_seq_t* seq = in_->Handle();
        while (gate_.IsOpen()) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                InputStopped(FilledText(TranslatedText("MidiSystem", "waiting for input failed: %1"), {std::strerror(errno)}));
                return;
            }
            if (fds.back().revents & POLLIN)
                return;
            // An error on the sequencer's descriptors lasts: looking again would only spin.
            for (std::size_t i = 0; i + 1 < fds.size(); ++i)
                if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    InputStopped(TranslatedText("MidiSystem", "the sequencer reported an error on the input"));
                    return;
                }
            for (;;) {
                snd_seq_event_t* event = nullptr;
                const int got = snd_seq_event_input(seq, &event);
                if (got == -ENOSPC) {
                    // The sequencer's pool for this client overflowed and it threw away what it
                    // held; a message half decoded is gone with it.
                    receiver_->Overran();
                    snd_midi_event_reset_decode(decoder_->coder);
                    continue;
                }
                if (got < 0 || !event)
                    break;
                if (event->dest.port != inputPort_)
                    continue;
                const DeliveryPass pass(gate_);
                if (!pass)
                    return;
                if (event->type == SND_SEQ_EVENT_SYSEX) {
                    Hand(std::span(static_cast<const std::uint8_t*>(event->data.ext.ptr), event->data.ext.len));
                } else {
                    const long n = snd_midi_event_decode(decoder_->coder, bytes.data(), static_cast<long>(bytes.size()), event);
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
            if (!WaitForBuffers() || receiver_->Offer(bytes.first(1)) == 0) {
                receiver_->Lose(bytes);
                break;
            }
            bytes = bytes.subspan(1);
        }
    }

    // Half a second at most for the program to hand a receive buffer back, in short looks, so that
    // closing the input (the program itself, which gives no buffers back meanwhile) ends the wait
    // at once.
    bool WaitForBuffers() noexcept
    {
        const TMessageLoop loop = receiver_->AnsweringLoop();
        const std::uint64_t mark = PostedMessageMark(loop);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (gate_.IsOpen() && std::chrono::steady_clock::now() < bound)
            if (WaitForPostedMessagesHandled(loop, mark, std::chrono::milliseconds(2)))
                return gate_.IsOpen();
        return false;
    }

    // The input thread ends for a reason of the system's: said once, and shown until the input
    // is opened again.
    void InputStopped(const std::string& why) noexcept
    {
        SayOnStderr(why);
        const std::size_t n = std::min(why.size(), trouble_.size() - 1);
        std::copy_n(why.begin(), n, trouble_.begin());
        trouble_[n] = '\0';
        inputStopped_.store(true, std::memory_order_release);
        NotifyMidiDevicesChanged();
    }

    // The input thread's last words: written once before the flag, read after it.
    std::array<char, 256> trouble_{};
    std::atomic<bool> inputStopped_{false};
    const std::unique_ptr<SequencerClient> lists_, in_, out_;
    const std::unique_ptr<EventCoder> decoder_, encoder_;
    const std::unique_ptr<StopSignal> inputStop_, listsStop_;
    std::mutex listsLock_;  // the lists client's handle: the MIDI thread's queries, the announcements' reads
    int inputPort_ = -1;
    int outputPort_ = -1;
    MidiReceiver* receiver_ = nullptr;
    DeliveryGate gate_;
    std::thread input_;
    std::thread announcements_;
};

AlsaInput::~AlsaInput() { backend_.CloseInput(); }
AlsaOutput::~AlsaOutput() { backend_.CloseOutput(); }

} // namespace

std::unique_ptr<MidiBackend> MakeAlsaMidiBackend(std::string& reason)
{
    auto lists = OpenClient(SND_SEQ_OPEN_DUPLEX, reason);
    if (!lists)
        return nullptr;
    auto input = OpenClient(SND_SEQ_OPEN_INPUT, reason);
    if (!input)
        return nullptr;
    auto output = OpenClient(SND_SEQ_OPEN_OUTPUT, reason);
    if (!output)
        return nullptr;
    auto decoder = std::make_unique<EventCoder>();
    auto encoder = std::make_unique<EventCoder>();
    auto inputStop = std::make_unique<StopSignal>();
    auto listsStop = std::make_unique<StopSignal>();
    if (!decoder->coder || !encoder->coder || !inputStop->Valid() || !listsStop->Valid()) {
        reason = TranslatedText("MidiSystem", "the ALSA sequencer opened, but its event coders or stop signal could not be had");
        return nullptr;
    }
    return std::make_unique<AlsaBackend>(std::move(lists), std::move(input), std::move(output), std::move(decoder),
                                         std::move(encoder), std::move(inputStop), std::move(listsStop));
}

} // namespace keyshaper_platform
