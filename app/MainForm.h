#pragma once
// The main window: the two device lists, bank and program, the menu, and the filter between
// MIDIInput1 and MidiOutput1.

#include "app/FileDialog.h"
#include "app/StatusStrip.h"
#include "midi/Component.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/messages/PostedMessages.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityMap.h"

#include <QMainWindow>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class TMidiNumberField;

class TForm1 : public QMainWindow {
public:
    // Builds the stored layout, which constructs the two device components and applies their
    // stored properties; throws when a component cannot be constructed (no device of a kind).
    TForm1();
    ~TForm1() override;

    void MIDIInput1MidiInput(TObject* Sender);
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void mnuExitClick(QObject* Sender);
    void cmbInputChange(QObject* Sender);
    void OpenDevs();
    void CloseDevs();
    void BankChange(QObject* Sender);
    void ProgChange(QObject* Sender);
    void LoadClick(QObject* Sender);
    void Save1Click(QObject* Sender);
    void Velocity1Click(QObject* Sender);
    void Help2Click(QObject* Sender);
    void Version1Click(QObject* Sender);

    // While the MIDI system is not there (a JACK server that stopped, or one asked for that has
    // not started yet), looks for it again; once it is there, the chosen devices are wired.
    void LookForMidiSystem();

    // The strip at the bottom tells what the MIDI system, the ports and the losses are now.
    void UpdateStatus();

    // The MIDI system's lists changed (a port came or went): both lists are filled again with the
    // choice kept, and a chosen device that has come (back) is wired.
    void DevicesChanged();

    // SIGINT, SIGTERM or SIGHUP: the shutdown sequence once, and the end of the program even when
    // it fails (exit status 1 then).
    void CloseFromSignal();

    // The size the window is designed with, frame and caption included.
    static constexpr QSize OuterSize{616, 113};

    TComponent Components{nullptr};
    TMidiInput* MIDIInput1 = nullptr;
    QFrame* pnlColumnHeading = nullptr;
    TMidiOutput* MidiOutput1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* mnuExit = nullptr;
    QComboBox* cmbInput = nullptr;
    QComboBox* cmbOutput = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* Bank = nullptr;
    QComboBox* Prog = nullptr;
    QAction* Load = nullptr;
    QAction* Save1 = nullptr;
    QAction* Velocity1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* N1 = nullptr;
    QAction* Version1 = nullptr;
    TStatusStrip* StatusStrip = nullptr;
    // The notes played lately and what the curve sent for them, counted as the filter runs.
    TPlayedVelocities Played;
    std::unique_ptr<TVelocityFileDialog> dlgload;
    std::unique_ptr<TVelocityFileDialog> dlgsave;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenu();
    void BuildPanel();
    void ShutdownSequence();
    // Both lists as the MIDI system has them now, the choice kept.
    void RefillLists();
    // The curve differs from the file it was last loaded from or saved to.
    bool CurveChanged() const;
    // Asks, with a display, whether a changed curve is to be saved first; false to stay.
    bool CurveMayBeLeft();
    // Where the file dialogs start: the folder of the curve in use.
    std::string CurveFolder() const;

    // The devices to wire and to save: the saved ones until the user picks others, even when
    // they are absent now.
    std::string chosenInput_;
    std::string chosenOutput_;
    std::string currentCurveFile_;   // the file the curve was last loaded from or saved to
    TVelocityTable curveAsStored_{};  // the curve as that file holds it
    bool leaving_ = false;  // the shutdown sequence has run (or is running)
    TMidiNumberField* bankField_ = nullptr;  // owned by Bank
    TMidiNumberField* progField_ = nullptr;  // owned by Prog
    HWND devicesChanged_ = 0;
    std::uint64_t overflows_ = 0;  // messages the circular buffer could not take
};
