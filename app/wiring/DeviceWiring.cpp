/*
 * Keeps the chosen MIDI input and output wired while devices and MIDI servers come and go. A
 * notification to a message window runs DevicesChanged, and Look, called at intervals, covers what
 * the notifications leave: a server to join, a chosen port still absent, a reopening that did not
 * take. Both go through ReadDevices, which lists the ports on the MIDI thread and matches the
 * chosen names to the new lists. Opening, closing and showing are left to the callbacks in
 * actions_, and once leaving_ is set neither path acts on the devices.
 */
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

// What the MIDI system says of each device of a list, in its order.
std::vector<TMidiDeviceNaming> ListNamings(std::size_t count, MMRESULT (*getNaming)(unsigned, TMidiDeviceNaming*))
{
    // An entry the call does not fill keeps its initial values; Follow takes an empty Device as no
    // identification.
    std::vector<TMidiDeviceNaming> namings(count);
    for (std::size_t id = 0; id < count; ++id)
        getNaming(static_cast<unsigned>(id), &namings[id]);
    return namings;
}

} // namespace

TDeviceWiring::TDeviceWiring(Actions actions) : actions_(std::move(actions))
{
    // The window comes first, since its handle is what the notification is registered with.
    devicesChanged_ = AllocateHWnd([this](TMessage&) { Application->Guarded([this] { DevicesChanged(); }); });
    SetMidiDevicesChangedNotification(devicesChanged_, DevicesChangedMessage);
}

TDeviceWiring::~TDeviceWiring()
{
    // The notification is withdrawn before the window goes, so that none is sent to a handle that
    // no longer exists.
    SetMidiDevicesChangedNotification(0, 0);
    DeallocateHWnd(devicesChanged_);
}

void TDeviceWiring::Choose(const std::string& input, const std::string& output, const std::string& inputDevice,
                           const std::string& outputDevice)
{
    chosenInput_ = input;
    chosenOutput_ = output;
    // A device without a port name means nothing is chosen, so it is dropped along with the name.
    chosenInputDevice_ = input.empty() ? std::string() : inputDevice;
    chosenOutputDevice_ = output.empty() ? std::string() : outputDevice;
    // Before the first ReadDevices the lists are empty and this changes nothing; ReadDevices does
    // the matching again.
    AdoptSpelling();
}

std::string TDeviceWiring::DeviceOfInput(const std::string& name) const
{
    // A listed port answers with its current device. A name not listed gets the remembered device
    // if it is the chosen input, and otherwise an empty string.
    const int i = IndexOf(inputs_, name);
    if (i >= 0 && static_cast<std::size_t>(i) < inputNamings_.size())
        return inputNamings_[static_cast<std::size_t>(i)].Device;
    return SameIgnoringAsciiCase(name, chosenInput_) ? chosenInputDevice_ : std::string();
}

void TDeviceWiring::Follow(std::string& chosen, std::string& device, const std::vector<std::string>& names,
                           const std::vector<TMidiDeviceNaming>& namings)
{
    // One index is used for both lists below, so lists of different lengths are not matched at
    // all.
    if (chosen.empty() || names.size() != namings.size())
        return;
    // The name decides first. The remembered device is renewed from the list, but an empty one
    // there does not erase it.
    if (const int i = IndexOf(names, chosen); i >= 0) {
        if (!namings[static_cast<std::size_t>(i)].Device.empty())
            device = namings[static_cast<std::size_t>(i)].Device;
        return;
    }
    // Absent by name: the same device under another port name (a keyboard plugged in another
    // order), when exactly one port is that device.
    if (device.empty())
        return;
    // With ports A and B on devices X and Y, a chosen C remembered as device Y becomes B. Were
    // both ports on Y, the second match would return and leave C chosen.
    int found = -1;
    for (std::size_t i = 0; i < namings.size(); ++i)
        if (namings[i].Device == device) {
            if (found >= 0)
                return;
            found = static_cast<int>(i);
        }
    if (found >= 0)
        chosen = names[static_cast<std::size_t>(found)];
}

void TDeviceWiring::Pick(int inputIndex, int outputIndex)
{
    if (inputIndex >= 0 && static_cast<std::size_t>(inputIndex) < inputs_.size()) {
        chosenInput_ = inputs_[inputIndex];
        // The remembered device belonged to the port chosen before. Left in place, it could later
        // lead Follow back to that device when the new port has none of its own; AdoptSpelling
        // fills in the new one.
        chosenInputDevice_.clear();
    }
    if (outputIndex >= 0 && static_cast<std::size_t>(outputIndex) < outputs_.size()) {
        chosenOutput_ = outputs_[outputIndex];
        chosenOutputDevice_.clear();
    }
    AdoptSpelling();
}

int TDeviceWiring::IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    // An empty name means nothing chosen and matches no port. Of several equal names the first is
    // found.
    if (name.empty())
        return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameIgnoringAsciiCase(names[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string TDeviceWiring::ToOpen(const std::vector<std::string>& names, const std::string& chosen, const char* ownPort)
{
    // Only the last port is looked at, and only with nothing chosen: from "A" and "B Own" with the
    // ending "Own", an empty choice gives "B Own", while a chosen "A" stays "A". The check for an
    // empty list has to precede back().
    if (!chosen.empty() || names.empty() || !names.back().ends_with(ownPort))
        return chosen;
    return names.back();
}

void TDeviceWiring::AdoptSpelling()
{
    Follow(chosenInput_, chosenInputDevice_, inputs_, inputNamings_);
    Follow(chosenOutput_, chosenOutputDevice_, outputs_, outputNamings_);
    // Names match in any ASCII case, so a stored "usb midi" takes the listed spelling "USB MIDI"
    // here.
    if (const int i = InputIndex(); i >= 0)
        chosenInput_ = inputs_[i];
    if (const int i = OutputIndex(); i >= 0)
        chosenOutput_ = outputs_[i];
}

void TDeviceWiring::ReadDevices()
{
    // Gathered in locals, so that the lists of the last reading are still there to compare with.
    std::vector<std::string> inputs, outputs;
    std::vector<TMidiDeviceNaming> inputNamings, outputNamings;
    OnMidiThread([&] {
        inputs = ListDevices(midiInGetNumDevs(), midiInGetDevCaps);
        outputs = ListDevices(midiOutGetNumDevs(), midiOutGetDevCaps);
        inputNamings = ListNamings(inputs.size(), midiInGetDevNaming);
        outputNamings = ListNamings(outputs.size(), midiOutGetDevNaming);
    });
    const auto labels = [](const std::vector<TMidiDeviceNaming>& namings) {
        std::vector<std::string> shown;
        for (const TMidiDeviceNaming& n : namings)
            shown.push_back(n.Label);
        return shown;
    };
    // Shown again only when they changed: a list the user has open is not pulled away each second.
    const bool changed = !listsRead_ || inputs != inputs_ || outputs != outputs_ ||
                         labels(inputNamings) != labels(inputNamings_) || labels(outputNamings) != labels(outputNamings_);
    // Makes the very first reading count as a change even when no device is found and the lists
    // equal the empty ones.
    listsRead_ = true;
    inputs_ = std::move(inputs);
    outputs_ = std::move(outputs);
    inputNamings_ = std::move(inputNamings);
    outputNamings_ = std::move(outputNamings);
    // Done before ListsChanged, so that the callback finds the chosen names already matched to the
    // new lists.
    AdoptSpelling();
    if (changed)
        actions_.ListsChanged();
}

void TDeviceWiring::DevicesChanged()
{
    if (leaving_)
        return;
    // Taken before ReadDevices, which replaces the lists and may rename the choice; only the
    // difference between before and after tells that a port has arrived.
    const bool inputWasThere = InputIndex() >= 0, outputWasThere = OutputIndex() >= 0;
    ReadDevices();
    const bool inputCame = !inputWasThere && InputIndex() >= 0;
    const bool outputCame = !outputWasThere && OutputIndex() >= 0;
    if (!inputCame && !outputCame) {
        // A port that only went away ends here: the status is told, and nothing is closed or
        // reopened.
        actions_.StatusChanged();
        return;
    }
    // A port that went away took its connection with it: opening again makes a new one.
    actions_.CloseDevices();
    actions_.OpenDevices();
    // Gives the coming calls of Look a limited number of tries, in case the devices are not open
    // yet.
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
    // The devices stay closed until a later look succeeds, so CloseDevices is called again at each
    // try.
    if (!joined)
        return;  // not there yet: the next look is a second away
    SayOnStderr(QCoreApplication::translate("TDeviceWiring", "the %1 server is there: joined it").arg(QString::fromStdString(system)));
    // Has to precede opening: the chosen names must be matched to the ports of the server just
    // joined.
    ReadDevices();
    actions_.OpenDevices();
}

void TDeviceWiring::Look()
{
    LookForMidiSystem();
    // The system is asked again, because the line above may just have joined it.
    if (leaving_ || !actions_.MidiSystem().second)
        return;
    // A chosen port that is absent has the lists read again at each look, without waiting for a
    // notification.
    if ((!chosenInput_.empty() && InputIndex() < 0) || (!chosenOutput_.empty() && OutputIndex() < 0))
        DevicesChanged();
    if (reopenLooks_ > 0) {
        // A retry does not renew the count: with 2 left and the devices closed at both looks, two
        // retries are made and then no more until a port arrives again. Devices found open, or no
        // DevicesOpen callback to ask, end the tries at once.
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
