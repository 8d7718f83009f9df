// In-process loopback cables: what is sent to output n arrives at input n. A send is queued on
// its cable and handed to the input from the loop of the thread that opened the first output (the
// MIDI thread), in the round after the send: a cable looped back into the program answers one
// message per turn of the loop, never inside the send.
#include "platform/messages/PostedMessages.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiBackend.h"

#include <array>

inline namespace keyshaper_platform {

namespace {

constexpr std::size_t CableCount = 2;
constexpr std::size_t CableBytes = 1 << 17;  // room for the longest long message
const std::array<std::string, CableCount> CableNames{"Virtual 1", "Virtual 2"};
constexpr UINT DeliverCable = WM_USER + 1;

struct Cable {
    MessageRing<CableBytes> ring;
    DeliveryGate input;
    MidiReceiver* receiver = nullptr;
    bool outputOpen = false;
    bool deliveryPosted = false;
};

class VirtualInput final : public MidiBackendInput {
public:
    explicit VirtualInput(Cable& cable) : cable_(cable) {}
    ~VirtualInput() override
    {
        cable_.input.Close();
        cable_.receiver = nullptr;
    }

private:
    Cable& cable_;
};

class VirtualOutput final : public MidiBackendOutput {
public:
    VirtualOutput(Cable& cable, HWND window, WPARAM index) : cable_(cable), window_(window), index_(index) {}
    ~VirtualOutput() override { cable_.outputOpen = false; }
    MidiPortError SendShort(std::span<const std::uint8_t> message) override { return Send(message); }
    MidiPortError SendLong(std::span<const std::uint8_t> bytes) override { return Send(bytes); }

private:
    MidiPortError Send(std::span<const std::uint8_t> bytes)
    {
        if (!cable_.ring.Write(bytes))
            return MidiPortError::NotReady;
        // With the message queue full, the next send asks again for the cable to be delivered.
        if (!cable_.deliveryPosted)
            cable_.deliveryPosted = PostMessage(window_, DeliverCable, index_, 0);
        return MidiPortError::None;
    }

    Cable& cable_;
    HWND window_;
    WPARAM index_;
};

class VirtualBackend final : public MidiBackend {
public:
    VirtualBackend() = default;
    ~VirtualBackend() override
    {
        if (window_)
            DeallocateHWnd(window_);
    }

    const char* Name() const override { return "virtual"; }
    std::vector<std::string> InputDevices() override { return {CableNames.begin(), CableNames.end()}; }
    std::vector<std::string> OutputDevices() override { return {CableNames.begin(), CableNames.end()}; }

    MidiPortError OpenInput(const std::string& device, MidiReceiver& receiver,
                            std::unique_ptr<MidiBackendInput>& input) override
    {
        Cable* cable = Find(device);
        if (!cable)
            return MidiPortError::NoDevice;
        if (cable->input.IsOpen())
            return MidiPortError::InUse;
        cable->receiver = &receiver;
        cable->input.Open();
        input = std::make_unique<VirtualInput>(*cable);
        return MidiPortError::None;
    }
    MidiPortError OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override
    {
        Cable* cable = Find(device);
        if (!cable)
            return MidiPortError::NoDevice;
        if (cable->outputOpen)
            return MidiPortError::InUse;
        cable->outputOpen = true;
        // The deliveries belong to the thread that sends, wherever the backend was made.
        if (!window_)
            window_ = AllocateHWnd([this](TMessage& message) { Deliver(message); });
        output = std::make_unique<VirtualOutput>(*cable, window_, static_cast<WPARAM>(cable - cables_.data()));
        return MidiPortError::None;
    }

private:
    Cable* Find(const std::string& device)
    {
        for (std::size_t i = 0; i < CableCount; ++i)
            if (CableNames[i] == device)
                return &cables_[i];
        return nullptr;
    }

    // What reaches an input that nobody listens on is dropped.
    void Deliver(const TMessage& message)
    {
        if (message.Msg != DeliverCable || message.WParam >= CableCount)
            return;
        Cable& cable = cables_[message.WParam];
        cable.deliveryPosted = false;
        for (long length; (length = cable.ring.PeekLength()) >= 0;) {
            const std::span bytes(buffer_.data(), static_cast<std::size_t>(length));
            cable.ring.Read(bytes);
            if (const DeliveryPass pass(cable.input); pass)
                cable.receiver->Receive(bytes);
        }
    }

    std::array<Cable, CableCount> cables_;
    std::array<std::uint8_t, CableBytes> buffer_;
    HWND window_ = 0;
};

} // namespace

std::unique_ptr<MidiBackend> MakeVirtualMidiBackend() { return std::make_unique<VirtualBackend>(); }

} // namespace keyshaper_platform
