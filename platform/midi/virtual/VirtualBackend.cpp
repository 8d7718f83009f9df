// In-process loopback cables: what is sent to output n arrives at input n. Sending queues the
// message; a delivery thread of the cables' own hands it to the input, so a cable looped back
// into the program is answered on a later turn of its loop, never inside the send.
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/MessageRing.h"
#include "platform/midi/MidiBackend.h"

#include <array>
#include <atomic>
#include <thread>

inline namespace keyshaper_platform {

namespace {

constexpr std::size_t CableCount = 2;
constexpr std::size_t CableBytes = 1 << 17;  // room for the longest long message
const std::array<std::string, CableCount> CableNames{"Virtual 1", "Virtual 2"};

struct Cable {
    MessageRing<CableBytes> ring;  // program's thread writes, delivery thread reads
    DeliveryGate input;
    std::atomic<MidiReceiver*> receiver{nullptr};
    bool outputOpen = false;  // program's thread only
};

class VirtualBackend;

class VirtualInput final : public MidiBackendInput {
public:
    explicit VirtualInput(Cable& cable) : cable_(cable) {}
    ~VirtualInput() override
    {
        cable_.input.Close();
        cable_.receiver.store(nullptr);
    }

private:
    Cable& cable_;
};

class VirtualOutput final : public MidiBackendOutput {
public:
    VirtualOutput(Cable& cable, std::atomic<unsigned>& pending) : cable_(cable), pending_(pending) {}
    ~VirtualOutput() override { cable_.outputOpen = false; }
    MidiPortError SendShort(std::span<const std::uint8_t> message) override { return Send(message); }
    MidiPortError SendLong(std::span<const std::uint8_t> bytes) override { return Send(bytes); }

private:
    MidiPortError Send(std::span<const std::uint8_t> bytes)
    {
        if (!cable_.ring.Write(bytes))
            return MidiPortError::NotReady;
        pending_.fetch_add(1, std::memory_order_release);
        pending_.notify_one();
        return MidiPortError::None;
    }

    Cable& cable_;
    std::atomic<unsigned>& pending_;
};

class VirtualBackend final : public MidiBackend {
public:
    VirtualBackend() : delivery_([this](std::stop_token stop) { Deliver(stop); }) {}
    ~VirtualBackend() override
    {
        delivery_.request_stop();
        pending_.fetch_add(1);
        pending_.notify_one();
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
        cable->receiver.store(&receiver);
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
        output = std::make_unique<VirtualOutput>(*cable, pending_);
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

    // The cables' delivery thread: what reaches an input that nobody listens on is dropped.
    void Deliver(const std::stop_token& stop)
    {
        std::array<std::uint8_t, CableBytes> message;
        while (!stop.stop_requested()) {
            pending_.wait(0, std::memory_order_acquire);
            pending_.store(0, std::memory_order_relaxed);
            for (Cable& cable : cables_) {
                for (long length; (length = cable.ring.PeekLength()) >= 0;) {
                    const std::span bytes(message.data(), static_cast<std::size_t>(length));
                    cable.ring.Read(bytes);
                    if (const DeliveryPass pass(cable.input); pass)
                        cable.receiver.load()->Receive(bytes);
                }
            }
        }
    }

    std::array<Cable, CableCount> cables_;
    std::atomic<unsigned> pending_{0};
    std::jthread delivery_;  // last: stopped and joined before the cables go
};

} // namespace

std::unique_ptr<MidiBackend> MakeVirtualMidiBackend() { return std::make_unique<VirtualBackend>(); }

} // namespace keyshaper_platform
