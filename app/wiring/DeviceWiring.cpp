#include "app/wiring/DeviceWiring.h"

#include "app/life/Application.h"
#include "platform/midi/MidiApi.h"
#include "platform/sysutils/AsciiCase.h"
#include "platform/sysutils/StrToInt.h"

#include "app/life/ProgramLog.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr UINT DevicesChangedMessage = WM_USER + 16;

// The device names as the MIDI system lists them now; a device whose capabilities cannot be
// fetched (gone between the count and the question) is left out.
template <class Caps>
std::vector<std::string> ListDevices(unsigned count, MMRESULT (*getCaps)(unsigned, Caps*, unsigned))
{
    std::vector<std::string> names;
    for (unsigned id = 0; id < count; ++id) {
        Caps caps{};
        if (getCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            names.emplace_back(caps.szPname);
    }
    return names;
}

} // namespace

TDeviceWiring::TDeviceWiring(Actions actions) : actions_(std::move(actions))
{
    devicesChanged_ = AllocateHWnd([this](TMessage&) { Application->Guarded([this] { DevicesChanged(); }); });
    SetMidiDevicesChangedNotification(devicesChanged_, DevicesChangedMessage);
}

TDeviceWiring::~TDeviceWiring()
{
    SetMidiDevicesChangedNotification(0, 0);
    DeallocateHWnd(devicesChanged_);
}

void TDeviceWiring::Choose(const std::string& input, const std::string& output)
{
    chosenInput_ = input;
    chosenOutput_ = output;
    AdoptSpelling();
}

void TDeviceWiring::Pick(int inputIndex, int outputIndex)
{
    if (inputIndex >= 0 && static_cast<std::size_t>(inputIndex) < inputs_.size())
        chosenInput_ = inputs_[inputIndex];
    if (outputIndex >= 0 && static_cast<std::size_t>(outputIndex) < outputs_.size())
        chosenOutput_ = outputs_[outputIndex];
}

int TDeviceWiring::IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    if (name.empty())
        return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameIgnoringAsciiCase(names[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string TDeviceWiring::ToOpen(const std::vector<std::string>& names, const std::string& chosen, const char* ownPort)
{
    if (!chosen.empty() || names.empty() || !names.back().ends_with(ownPort))
        return chosen;
    return names.back();
}

void TDeviceWiring::AdoptSpelling()
{
    if (const int i = InputIndex(); i >= 0)
        chosenInput_ = inputs_[i];
    if (const int i = OutputIndex(); i >= 0)
        chosenOutput_ = outputs_[i];
}

void TDeviceWiring::ReadDevices()
{
    std::vector<std::string> inputs, outputs;
    OnMidiThread([&] {
        inputs = ListDevices(midiInGetNumDevs(), midiInGetDevCaps);
        outputs = ListDevices(midiOutGetNumDevs(), midiOutGetDevCaps);
    });
    // Shown again only when they changed: a list the user has open is not pulled away each second.
    const bool changed = !listsRead_ || inputs != inputs_ || outputs != outputs_;
    listsRead_ = true;
    inputs_ = std::move(inputs);
    outputs_ = std::move(outputs);
    AdoptSpelling();
    if (changed)
        actions_.ListsChanged();
}

void TDeviceWiring::DevicesChanged()
{
    if (leaving_)
        return;
    const bool inputWasThere = InputIndex() >= 0, outputWasThere = OutputIndex() >= 0;
    ReadDevices();
    const bool inputCame = !inputWasThere && InputIndex() >= 0;
    const bool outputCame = !outputWasThere && OutputIndex() >= 0;
    if (!inputCame && !outputCame) {
        actions_.StatusChanged();
        return;
    }
    // A port that went away took its connection with it: opening again makes a new one.
    actions_.CloseDevices();
    actions_.OpenDevices();
    reopenLooks_ = ReopenLooks;
    for (const auto& [came, name] : {std::pair{inputCame, chosenInput_}, std::pair{outputCame, chosenOutput_}})
        if (came)
            SayOnStderr(QCoreApplication::translate("TDeviceWiring", "%1 is there: wired to it").arg(QString::fromStdString(name)));
}

void TDeviceWiring::LookForMidiSystem()
{
    const auto [system, available] = actions_.MidiSystem();
    if (leaving_ || available || (system != "jack" && system != "alsa"))
        return;
    // A new client needs the old devices closed; with no server they are only records now.
    actions_.CloseDevices();
    // Joined from the MIDI thread, which the new client's realtime priority is for.
    bool joined = false;
    OnMidiThread([&, name = system] { joined = UseMidiBackend(name.c_str()); });
    if (!joined)
        return;  // not there yet: the next look is a second away
    SayOnStderr(QCoreApplication::translate("TDeviceWiring", "the %1 server is there: joined it").arg(QString::fromStdString(system)));
    ReadDevices();
    actions_.OpenDevices();
}

void TDeviceWiring::Look()
{
    LookForMidiSystem();
    if (leaving_ || !actions_.MidiSystem().second)
        return;
    if ((!chosenInput_.empty() && InputIndex() < 0) || (!chosenOutput_.empty() && OutputIndex() < 0))
        DevicesChanged();
    if (reopenLooks_ > 0) {
        --reopenLooks_;
        if (actions_.DevicesOpen && !actions_.DevicesOpen()) {
            actions_.CloseDevices();
            actions_.OpenDevices();
            actions_.StatusChanged();
        } else {
            reopenLooks_ = 0;
        }
    }
}
