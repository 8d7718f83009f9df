#pragma once
// The main window: the two device lists, bank and program, the menu, and the filter between
// MIDIInput1 and MidiOutput1. The components belong to the MIDI thread, where the filter runs;
// the window reaches them only through OnMidiThread, and hears from the filter through lock-free
// hand-overs (the notes played, the activity, the losses).

#include "app/wiring/CurveDocument.h"
#include "app/wiring/DeviceWiring.h"
#include "app/widgets/FileDialog.h"
#include "app/wiring/KeyboardCurves.h"
#include "app/wiring/MidiSide.h"
#include "app/wiring/SessionLink.h"
#include "app/life/Application.h"
#include "app/life/Shutdown.h"
#include "app/wiring/StatusFacts.h"
#include "app/widgets/CurvesMenu.h"
#include "app/widgets/StatusStrip.h"
#include "midi/Component.h"
#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/messages/PostedMessages.h"
#include "velocity/HighResolutionVelocity.h"
#include "velocity/PlayedNoteQueue.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityMap.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <atomic>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class TFittedLabel;
class QMenu;
class QMenuBar;
class TMidiNumberField;

class TForm1 : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(TForm1)

public:
    // Builds the stored layout, which constructs the two device components (on the MIDI thread)
    // and applies their stored properties. Every MIDI system lists at least Keyshaper's own ports,
    // so this throws only when the MIDI system cannot be asked at all.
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
    // Beside the designed handlers: a curve loaded as Load does, the Curves menu, the panic.
    void LoadCurve(const std::string& file);
    void PanicClick(QObject* Sender);
    // Each keyboard its own curve: bound from the File menu, loaded whenever its keyboard is wired.
    void BindCurveClick(QObject* Sender);
    void ForgetCurveClick(QObject* Sender);
    void ApplyKeyboardCurve();
    // The release and pressure curves from their files, those that are named; one edited since
    // it was loaded or saved stays.
    void UseOtherCurves(const TKeyboardCurves::OtherCurves& files);
    // The release and pressure curves' own Load and Save, in the File menu.
    void LoadOtherClick(TCurveDocument::Kind kind);
    void SaveOtherClick(TCurveDocument::Kind kind);
    QAction* LoadRelease = nullptr;
    QAction* SaveRelease = nullptr;
    QAction* LoadPressure = nullptr;
    QAction* SavePressure = nullptr;
    // The keys of the keyboard in use evened out (none: as played), bound to the chosen keyboard.
    void EvenOutKeys(const std::optional<TKeyCorrection>& keys);
    std::optional<TKeyCorrection> KeysInUse() const { return keysInUse_; }
    void CompareKeysAsPlayed(bool asPlayed);
    // The keyboard's curve that waited while an edit was unsaved, taken now (asking first).
    void TakeWaitingCurveClick(QObject* Sender);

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
    TFittedLabel* Label1 = nullptr;
    TFittedLabel* Label2 = nullptr;
    TFittedLabel* Label3 = nullptr;
    TFittedLabel* Label4 = nullptr;
    QComboBox* Bank = nullptr;
    QComboBox* Prog = nullptr;
    QAction* Load = nullptr;
    QAction* Save1 = nullptr;
    QAction* Velocity1 = nullptr;
    QAction* TouchAndShapes = nullptr;  // beside Velocity: the editor with the touch window
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* N1 = nullptr;
    QAction* Version1 = nullptr;
    std::unique_ptr<TVelocityFileDialog> dlgload;
    std::unique_ptr<TVelocityFileDialog> dlgsave;
    QMenu* Curves = nullptr;   // File > Curves
    QAction* Panic = nullptr;  // its button is in the status strip
    QAction* BindCurve = nullptr;
    QAction* ForgetCurve = nullptr;
    QAction* TakeWaitingCurve = nullptr;  // in the strip while a keyboard's curve waits
    TKeyboardCurves KeyboardCurves;
    bool CurveFromKeyboard = false;  // the curve in use came with the wired keyboard's binding

    // Beside the designed window: its neighbours, each with a job of its own.
    TStatusStrip* StatusStrip = nullptr;  // below the designed controls, owned by the window
    // The notes played lately and what the curve sent for them, as the window last took them.
    TPlayedVelocities Played;
    // The release velocities and pressures played lately, likewise.
    TPlayedVelocities PlayedReleases;
    TPlayedVelocities PlayedPressures;
    // What lives on the MIDI thread: the filter's state, and what it hands the window.
    TMidiSide MidiSide;
    // What the filter tells the window: taken from the MIDI thread (at most one wake-up waiting).
    void TakeMidiNews();
    TCurveDocument Curve;
    TCurveDocument ReleaseCurve{TCurveDocument::Kind::Release};
    TCurveDocument PressureCurve{TCurveDocument::Kind::Pressure};
    TShutdown Shutdown;
    TDeviceWiring Wiring;
    std::unique_ptr<TStatusFacts> Status;  // made once the devices are
    // Under a session server: Save keeps everything in the session, Export writes a copy of the
    // curve elsewhere, and closing the window hides it.
    std::unique_ptr<TSessionLink> Session;
    QAction* ExportCurve = nullptr;
    void ExportCurveClick(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenu();
    // Joins the session the program was opened in, once the devices are open.
    void StartSession(TApplication::TSession& session);
    void ShowFromSession(bool shown);
    void BuildPanel();
    // Both lists as the wiring has them: the MIDI system's names, the chosen one selected.
    void ShowDeviceLists();
    void ShowStatus();
    void ShowCaption(const std::string& file);
    // Asks, with a display, whether a changed curve is to be saved first; false to keep it.
    bool CurveMayBeLeft(TCurveDocument::Leaving why = TCurveDocument::Leaving::Quitting);
    // Where a save dialog for the curve starts.
    static std::string SaveStartsAt(const TCurveDocument& document);
    // Loads a curve the user chose, asking first when it would replace an edit; false when kept.
    bool ReplaceCurveWith(const std::string& file, bool fromKeyboard);

    std::unique_ptr<TCurvesMenu> curvesMenu_;  // File > Curves
    TMidiNumberField* bankField_ = nullptr;  // owned by Bank
    TMidiNumberField* progField_ = nullptr;  // owned by Prog

    std::optional<TKeyCorrection> keysInUse_;  // the chosen keyboard's, as the filter has it
    bool keysAsPlayed_ = false;                // the A/B of the keys: as played for now
    HWND statusAsked_ = 0;       // on the MIDI thread's loop: publish the status facts
    bool userPicking_ = false;   // the devices open for the user's pick
    std::string waitingCurve_;   // the wired keyboard's curve, kept from replacing an unsaved edit
    QString pickHint_;           // what the strip said to pick, until both are
};

extern TForm1* Form1;
