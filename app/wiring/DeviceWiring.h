#pragma once
// Which MIDI devices are chosen and which are present, kept as data: the device lists are shown
// from here. It follows the MIDI system's lists as ports come and go, wires a chosen device that
// came (back), and while the server is gone looks for it again and joins it. It tells the main
// window what to do through the actions it is given; everything runs on the window thread, which has
// the MIDI thread make the calls into the MIDI system.

#include "platform/messages/PostedMessages.h"
#include "platform/midi/MidiTypes.h"

#include <functional>
#include <utility>
#include <string>
#include <vector>

class TDeviceWiring {
public:
    struct Actions {
        std::function<void()> CloseDevices;   // both devices closed
        std::function<void()> OpenDevices;    // both devices opened on the chosen names
        std::function<void()> ListsChanged;   // the lists are to be shown again
        std::function<void()> StatusChanged;  // what the status strip says may have changed
        // Whether the input and the output that are there are open (a chosen one that is absent
        // counts as open: there is nothing to open yet).
        std::function<bool()> DevicesOpen;
        // The MIDI system's name and whether it is there, as the MIDI thread last told: the
        // looks once a second ask the MIDI thread nothing while all is well.
        std::function<std::pair<std::string, bool>()> MidiSystem;
    };

    explicit TDeviceWiring(Actions actions);
    ~TDeviceWiring();
    TDeviceWiring(const TDeviceWiring&) = delete;
    TDeviceWiring& operator=(const TDeviceWiring&) = delete;

    // The devices saved from the last run; an empty name chooses none. They stay the choice when
    // they are absent, until the user picks others. With the device each was (its hardware, as
    // the MIDI system names it), a port of that device under another name is the choice too.
    void Choose(const std::string& input, const std::string& output, const std::string& inputDevice = {},
                const std::string& outputDevice = {});
    // The user's pick, by its place in the list shown; -1 (nothing picked) keeps the choice.
    void Pick(int inputIndex, int outputIndex);

    const std::string& ChosenInput() const { return chosenInput_; }
    const std::string& ChosenOutput() const { return chosenOutput_; }
    // The device the chosen port was when it was last there; empty when the system did not say.
    const std::string& ChosenInputDevice() const { return chosenInputDevice_; }
    const std::string& ChosenOutputDevice() const { return chosenOutputDevice_; }
    // What the MIDI system says of each device of the lists (its pretty name, its hardware).
    const std::vector<TMidiDeviceNaming>& InputNamings() const { return inputNamings_; }
    const std::vector<TMidiDeviceNaming>& OutputNamings() const { return outputNamings_; }
    // The device an input port is now (empty: the system does not say, or it is not there).
    std::string DeviceOfInput(const std::string& name) const;
    // What opens: the chosen device, or with none chosen the program's own port (the last entry
    // of a list that offers one), so that a patchbay finds something to wire from the start.
    std::string InputToOpen() const { return ToOpen(inputs_, chosenInput_, ":midi_in"); }
    std::string OutputToOpen() const { return ToOpen(outputs_, chosenOutput_, ":midi_out"); }

    // The device names as the MIDI system listed them at the last look, in its order.
    const std::vector<std::string>& Inputs() const { return inputs_; }
    const std::vector<std::string>& Outputs() const { return outputs_; }
    // Where the chosen device is in its list (its name compared ignoring ASCII case); -1 when it
    // is absent or none is chosen.
    int InputIndex() const { return IndexOf(inputs_, chosenInput_); }
    int OutputIndex() const { return IndexOf(outputs_, chosenOutput_); }

    // Reads both lists from the MIDI system; a chosen device takes its spelling from the list.
    void ReadDevices();

    // A port came or went: the lists are read again, and a chosen device that has come is wired.
    void DevicesChanged();
    // While the MIDI server is gone (or one asked for has not started yet): look for it once.
    void LookForMidiSystem();
    // Once a second: the server looked for while it is gone, and the lists read again while a
    // chosen device is absent (a notice of a port that came can arrive before the server lists
    // it under its new name).
    void Look();

    // The program is ending: nothing is wired any more. Stay undoes it (a shutdown that failed).
    void Leave() { leaving_ = true; }
    void Stay() { leaving_ = false; }

private:
    static int IndexOf(const std::vector<std::string>& names, const std::string& name);
    // A chosen port found again by its device, or its device learnt from the lists.
    static void Follow(std::string& chosen, std::string& device, const std::vector<std::string>& names,
                       const std::vector<TMidiDeviceNaming>& namings);
    static std::string ToOpen(const std::vector<std::string>& names, const std::string& chosen, const char* ownPort);
    void AdoptSpelling();

    Actions actions_;
    std::string chosenInput_;
    std::string chosenOutput_;
    std::vector<std::string> inputs_;
    std::vector<std::string> outputs_;
    std::vector<TMidiDeviceNaming> inputNamings_;
    std::vector<TMidiDeviceNaming> outputNamings_;
    std::string chosenInputDevice_;
    std::string chosenOutputDevice_;
    bool listsRead_ = false;
    bool leaving_ = false;
    // Looks left in which a device that came but did not open (a client may list its port before
    // it is active, and JACK refuses to wire an inactive one) is opened again.
    int reopenLooks_ = 0;
    static constexpr int ReopenLooks = 10;
    HWND devicesChanged_ = 0;
};
