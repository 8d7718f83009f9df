// A backend that was asked for by name and is not there (a JACK server not started yet): it lists
// only the program's own ports and opens nothing, so the saved choice of devices is never lost to
// a fallback.
#include "platform/midi/MidiBackend.h"

inline namespace keyshaper_platform {

namespace {

class AbsentBackend final : public MidiBackend {
public:
    explicit AbsentBackend(std::string name) : name_(std::move(name)) {}
    const char* Name() const override { return name_.c_str(); }
    bool Available() const override { return false; }
    std::vector<std::string> InputDevices() override { return {"keyshaper:midi_in"}; }
    std::vector<std::string> OutputDevices() override { return {"keyshaper:midi_out"}; }
    MidiPortError OpenInput(const std::string&, MidiReceiver&, std::unique_ptr<MidiBackendInput>&) override
    {
        return MidiPortError::NoDriver;
    }
    MidiPortError OpenOutput(const std::string&, std::unique_ptr<MidiBackendOutput>&) override
    {
        return MidiPortError::NoDriver;
    }

private:
    std::string name_;
};

} // namespace

std::unique_ptr<MidiBackend> MakeAbsentMidiBackend(const std::string& name) { return std::make_unique<AbsentBackend>(name); }

} // namespace keyshaper_platform
