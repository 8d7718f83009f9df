// In-process loopback cables. Output n delivers straight to input n on the sender's thread.
#include "platform/midi/MidiBackend.h"
#include "platform/midi/DeliveryGate.h"
#include "platform/midi/virtual/VirtualMidi.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

constexpr std::size_t MaxCables = 16;

struct InputCable {
    DeliveryGate gate;
    std::atomic<MidiReceiver*> receiver{nullptr};
};

class VirtualCables {
public:
    std::mutex mutex;  // guards names, open flags and the sent record, never the delivery
    std::vector<std::string> inputNames{"Virtual 1", "Virtual 2"};
    std::vector<std::string> outputNames{"Virtual 1", "Virtual 2"};
    std::array<bool, MaxCables> outputOpen{};
    std::array<InputCable, MaxCables> inputs;
    std::array<std::vector<std::vector<std::uint8_t>>, MaxCables> sent;

    bool Deliver(std::size_t cable, std::span<const std::uint8_t> bytes) noexcept
    {
        if (cable >= MaxCables)
            return false;
        const DeliveryPass pass(inputs[cable].gate);
        if (!pass)
            return false;
        inputs[cable].receiver.load()->Receive(bytes);
        return true;
    }
};

VirtualCables& Cables()
{
    static VirtualCables cables;
    return cables;
}

std::size_t IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size() && i < MaxCables; ++i)
        if (names[i] == name)
            return i;
    return MaxCables;
}

class VirtualInput final : public MidiBackendInput {
public:
    explicit VirtualInput(std::size_t cable) : cable_(cable) {}
    ~VirtualInput() override
    {
        InputCable& input = Cables().inputs[cable_];
        input.gate.Close();
        input.receiver.store(nullptr);
    }

private:
    std::size_t cable_;
};

class VirtualOutput final : public MidiBackendOutput {
public:
    explicit VirtualOutput(std::size_t cable) : cable_(cable) {}
    ~VirtualOutput() override
    {
        std::lock_guard lock(Cables().mutex);
        Cables().outputOpen[cable_] = false;
    }
    MMRESULT SendShort(std::span<const std::uint8_t> message) override { return Send(message); }
    MMRESULT SendLong(std::span<const std::uint8_t> bytes) override { return Send(bytes); }

private:
    MMRESULT Send(std::span<const std::uint8_t> bytes)
    {
        {
            std::lock_guard lock(Cables().mutex);
            Cables().sent[cable_].emplace_back(bytes.begin(), bytes.end());
        }
        Cables().Deliver(cable_, bytes);
        return MMSYSERR_NOERROR;
    }
    std::size_t cable_;
};

class VirtualBackend final : public MidiBackend {
public:
    const char* Name() const override { return "virtual"; }
    std::vector<std::string> InputDevices() override
    {
        std::lock_guard lock(Cables().mutex);
        return Cables().inputNames;
    }
    std::vector<std::string> OutputDevices() override
    {
        std::lock_guard lock(Cables().mutex);
        return Cables().outputNames;
    }
    MMRESULT OpenInput(const std::string& device, MidiReceiver& receiver,
                       std::unique_ptr<MidiBackendInput>& input) override
    {
        std::lock_guard lock(Cables().mutex);
        const std::size_t cable = IndexOf(Cables().inputNames, device);
        if (cable == MaxCables)
            return MIDIERR_NODEVICE;
        InputCable& slot = Cables().inputs[cable];
        if (slot.gate.IsOpen())
            return MMSYSERR_ALLOCATED;
        slot.receiver.store(&receiver);
        slot.gate.Open();
        input = std::make_unique<VirtualInput>(cable);
        return MMSYSERR_NOERROR;
    }
    MMRESULT OpenOutput(const std::string& device, std::unique_ptr<MidiBackendOutput>& output) override
    {
        std::lock_guard lock(Cables().mutex);
        const std::size_t cable = IndexOf(Cables().outputNames, device);
        if (cable == MaxCables)
            return MIDIERR_NODEVICE;
        if (Cables().outputOpen[cable])
            return MMSYSERR_ALLOCATED;
        Cables().outputOpen[cable] = true;
        output = std::make_unique<VirtualOutput>(cable);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

std::unique_ptr<MidiBackend> MakeVirtualMidiBackend() { return std::make_unique<VirtualBackend>(); }

bool VirtualMidiSetDevices(std::vector<std::string> inputs, std::vector<std::string> outputs)
{
    VirtualCables& cables = Cables();
    std::lock_guard lock(cables.mutex);
    for (std::size_t i = 0; i < MaxCables; ++i)
        if (cables.outputOpen[i] || cables.inputs[i].gate.IsOpen())
            return false;
    cables.inputNames = std::move(inputs);
    cables.outputNames = std::move(outputs);
    return true;
}

bool VirtualMidiInject(unsigned cable, std::span<const std::uint8_t> bytes) { return Cables().Deliver(cable, bytes); }

std::vector<std::vector<std::uint8_t>> VirtualMidiTakeSent(unsigned cable)
{
    std::lock_guard lock(Cables().mutex);
    return cable < MaxCables ? std::exchange(Cables().sent[cable], {}) : std::vector<std::vector<std::uint8_t>>{};
}
