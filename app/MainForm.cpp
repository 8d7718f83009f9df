/*
 * Runs the main window: MIDI from the chosen input goes through the velocity filter to the chosen
 * output, and the window sends bank and program changes and loads and saves curves. FormCreate
 * reads the settings, loads the curve, fills the device lists and opens the devices; later the
 * user's picks, device changes and a one-second timer can close and reopen them. chosenInput_ and
 * chosenOutput_ keep the wanted names even while those ports are absent, so a port that returns
 * can be wired again. leaving_ marks a shutdown under way and keeps the devices from being
 * reopened during it.
 */
#include "app/MainForm.h"

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Controls.h"
#include "app/DataFolder.h"
#include "app/ExitDeadline.h"
#include "app/Fonts.h"
#include "app/MidiNumberField.h"
#include "app/OnScreen.h"
#include "app/ProgramPicture.h"
#include "app/Settings.h"
#include "app/VelocityEditor.h"
#include "platform/midi/MidiApi.h"
#include "platform/sysutils/AsciiCase.h"
#include "platform/sysutils/Messages.h"
#include "velocity/VelocityFile.h"
#include "velocity/VelocityFilter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>
#include <QTimer>

#include <cstdio>
#include <numeric>

namespace {

// The designed outer size less a 4-pixel frame on each side and a 19-pixel caption.
constexpr QSize ClientSize{TForm1::OuterSize.width() - 8, TForm1::OuterSize.height() - 23};

// Selects the saved device, spelt as the list spells it; one that is absent stays the choice.
void SelectSaved(QComboBox* list, std::string& saved)
{
    // Qt selects the first item added to an empty list, which would show a device nobody chose;
    // with no match the list stays blank.
    list->setCurrentIndex(-1);
    for (int i = 0; i < list->count(); ++i)
        if (SameIgnoringAsciiCase(list->itemText(i).toStdString(), saved)) {
            list->setCurrentIndex(i);
            saved = list->itemText(i).toStdString();
            return;
        }
}

constexpr UINT DevicesChangedMessage = WM_USER + 16;

bool Listed(const QComboBox* list, const std::string& name)
{
    for (int i = 0; i < list->count(); ++i)
        if (SameIgnoringAsciiCase(list->itemText(i).toStdString(), name))
            return true;
    return false;
}

// The device names as the MIDI system lists them now.
template <class Caps>
void FillList(QComboBox* list, unsigned count, MMRESULT (*getCaps)(unsigned, Caps*, unsigned))
{
    list->clear();
    for (unsigned id = 0; id < count; ++id) {
        Caps caps{};
        // A device that cannot be described is left out, so a row's index need not be its device
        // id; the choice is therefore kept by name.
        if (getCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            list->addItem(QString::fromStdString(caps.szPname));
    }
}

} // namespace

// Builds the components, menu, panel and dialogs but opens no device; FormCreate does that once
// the settings are read.
TForm1::TForm1()
{
    setObjectName("Form1");
    setWindowTitle("Form1");
    setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon())));
    setFont(SystemFont());
    resize(ClientSize);
    move(157, 155);

    // The stored layout: the device components first, with their stored properties.
    MidiOutput1 = Components.InsertComponent(std::make_unique<TMidiOutput>(&Components));
    // The stored names hold only until OpenDevs sets the chosen ones.
    MidiOutput1->SetProductName("SB AWE32 MIDI Synth [620]");
    MIDIInput1 = Components.InsertComponent(std::make_unique<TMidiInput>(&Components));
    MIDIInput1->SetProductName("SB16 MIDI In [330]");
    MIDIInput1->SetCapacity(500);
    MIDIInput1->SetSysexBufferSize(200);
    MIDIInput1->SetSysexBufferCount(10);
    MIDIInput1->SetOnMidiInput([this](TObject* Sender) { MIDIInput1MidiInput(Sender); });

    BuildMenu();
    BuildPanel();
    // Below the designed window: its controls keep their places.
    StatusStrip = new TStatusStrip(this, !Application || !Application->MessageBoxes());
    setStatusBar(StatusStrip);
    StatusStrip->setFixedHeight(StatusStrip->fontMetrics().height() + 10);
    // The window grows by the strip's height, so the strip takes nothing from the designed client
    // area.
    resize(ClientSize.width(), ClientSize.height() + StatusStrip->height());
    MIDIInput1->SetOnOverflow([this](TObject*) {
        ++overflows_;
        UpdateStatus();
    });
    auto* refresh = new QTimer(this);  // the devices' own loss counts, and a server that went
    connect(refresh, &QTimer::timeout, this, [this] {
        // What a look throws is shown, and the timer goes on ticking.
        Application->Guarded([this] {
            LookForMidiSystem();
            UpdateStatus();
        });
    });
    refresh->start(1000);
    dlgload = std::make_unique<TVelocityFileDialog>(this, TVelocityFileDialog::Kind::Open);
    dlgsave = std::make_unique<TVelocityFileDialog>(this, TVelocityFileDialog::Kind::Save);
    // The handler does not read the message: DevicesChanged finds out what changed by comparing
    // the lists before and after.
    devicesChanged_ = AllocateHWnd([this](TMessage&) { Application->Guarded([this] { DevicesChanged(); }); });
    SetMidiDevicesChangedNotification(devicesChanged_, DevicesChangedMessage);
}

TForm1::~TForm1()
{
    // The notification is withdrawn before its window goes, so nothing is posted to a handle that
    // no longer exists.
    SetMidiDevicesChangedNotification(0, 0);
    DeallocateHWnd(devicesChanged_);
}

void TForm1::BuildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    // Wraps a handler so that its exception is shown instead of passing into Qt. The wrapper takes
    // no argument, so the checked flag that triggered carries is dropped.
    auto guarded = [](auto handler) { return [handler] { Application->Guarded(handler); }; };

    File1 = MainMenu1->addMenu("&File");
    File1->setObjectName("File1");
    Load = File1->addAction("&Load");
    Load->setObjectName("Load");
    Load->setShortcut(QKeySequence("Ctrl+L"));
    connect(Load, &QAction::triggered, this, guarded([this] { LoadClick(this); }));
    Save1 = File1->addAction("&Save");
    Save1->setObjectName("Save1");
    Save1->setShortcut(QKeySequence("Ctrl+S"));
    connect(Save1, &QAction::triggered, this, guarded([this] { Save1Click(this); }));
    mnuExit = File1->addAction("E&xit");
    mnuExit->setObjectName("mnuExit");
    mnuExit->setShortcut(QKeySequence("Ctrl+X"));
    connect(mnuExit, &QAction::triggered, this, guarded([this] { mnuExitClick(this); }));

    Velocity1 = MainMenu1->addAction("&Velocity");
    Velocity1->setObjectName("Velocity1");
    connect(Velocity1, &QAction::triggered, this, guarded([this] { Velocity1Click(this); }));

    Help1 = MainMenu1->addMenu("&Help");
    Help1->setObjectName("Help1");
    Help2 = Help1->addAction("&Help");
    Help2->setObjectName("Help2");
    connect(Help2, &QAction::triggered, this, guarded([this] { Help2Click(this); }));
    N1 = Help1->addSeparator();
    N1->setObjectName("N1");
    Version1 = Help1->addAction("&Version");
    Version1->setObjectName("Version1");
    connect(Version1, &QAction::triggered, this, guarded([this] { Version1Click(this); }));
}

void TForm1::BuildPanel()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);
    pnlColumnHeading = Place(new QFrame(client), "pnlColumnHeading", {0, 0, ClientSize.width(), 65});
    pnlColumnHeading->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlColumnHeading->setFont(CourierFont());
    // Black labels on the designed light face, set together so that a dark theme cannot put
    // black on near-black; the lists inside keep the theme's own colours.
    QPalette black = pnlColumnHeading->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    black.setColor(QPalette::Window, QColor(192, 192, 192));
    pnlColumnHeading->setPalette(black);
    pnlColumnHeading->setAutoFillBackground(true);

    auto label = [this](const char* name, const char* text, QRect geometry) {
        return Place(new QLabel(text, pnlColumnHeading), name, geometry);
    };
    Label1 = label("Label1", "In", {8, 8, 19, 13});
    Label2 = label("Label2", "out", {8, 32, 28, 13});
    Label3 = label("Label3", "Bank", {360, 40, 37, 13});
    Label4 = label("Label4", "Prog", {472, 40, 37, 13});

    const QString backend = QString("MIDI over %1: %2").arg(MidiBackendName(), MidiBackendReason());
    auto list = [&](const char* name, QRect geometry, bool editable) {
        auto* c = Place(new QComboBox(pnlColumnHeading), name, geometry);
        c->setEditable(editable);
        return c;
    };
    cmbInput = list("cmbInput", {51, 9, 298, 21}, false);
    cmbOutput = list("cmbOutput", {51, 33, 298, 21}, false);
    cmbInput->setToolTip(backend);
    cmbOutput->setToolTip(backend);
    Bank = list("Bank", {400, 32, 65, 21}, true);
    Prog = list("Prog", {512, 32, 57, 21}, true);
    for (QComboBox* numbers : {Bank, Prog}) {
        numbers->setInsertPolicy(QComboBox::NoInsert);
        numbers->setCompleter(nullptr);  // what is typed is what is sent
        // Row i holds the number i, over the whole range of a MIDI data byte.
        for (int i = 0; i < 128; ++i)
            numbers->addItem(QString::number(i));
        numbers->setCurrentIndex(0);
    }
    // Read aloud under the names the labels give them.
    const std::pair<QLabel*, QComboBox*> named[] = {{Label1, cmbInput}, {Label2, cmbOutput}, {Label3, Bank}, {Label4, Prog}};
    for (const auto& [name, control] : named)
        name->setBuddy(control);
    cmbInput->setAccessibleName("MIDI input");
    cmbOutput->setAccessibleName("MIDI output");
    Bank->setAccessibleName("Bank");
    Prog->setAccessibleName("Program");
    setTabOrder(cmbInput, cmbOutput);
    setTabOrder(cmbOutput, Bank);
    setTabOrder(Bank, Prog);

    // Only the user's changes are reported; the program's own selections are not.
    auto guarded = [](auto handler) { return [handler] { Application->Guarded(handler); }; };
    connect(cmbInput, &QComboBox::activated, this, guarded([this] { cmbInputChange(cmbInput); }));
    // Both lists share one handler, since it reads both choices and reopens both devices whichever
    // was picked.
    connect(cmbOutput, &QComboBox::activated, this, guarded([this] { cmbInputChange(cmbOutput); }));
    bankField_ = new TMidiNumberField(Bank, "Bank",
                                      "Bank select (controller 0), sent with the program on Enter, on leaving the "
                                      "field or on a pick from the list: 0 to 127, or $0 to $7F",
                                      guarded([this] { BankChange(Bank); }));
    progField_ = new TMidiNumberField(Prog, "Program",
                                      "Program change, sent on Enter, on leaving the field or on a pick from the "
                                      "list: 0 to 127, or $0 to $7F",
                                      guarded([this] { ProgChange(Prog); }));
}

void TForm1::showEvent(QShowEvent* event)
{
    KeepOnScreen(*this);
    QMainWindow::showEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The panel follows the window's width at a fixed height; the test covers a resize that comes
    // before BuildPanel has made it.
    if (pnlColumnHeading)
        pnlColumnHeading->setGeometry(0, 0, centralWidget()->width(), 65);
}

void TForm1::MIDIInput1MidiInput(TObject* Sender)
{
    // The cast gives null for a null Sender as well as for another type, so both end in
    // EInvalidCast.
    auto* input = dynamic_cast<TMidiInput*>(Sender);
    if (!input)
        throw EInvalidCast();
    StatusStrip->InputActivity();
    // Played receives the in and out values that the filter reports, and Form2 watches it.
    FilterMidiInput(*input, *MidiOutput1, [this](std::uint8_t in, std::uint8_t out) { Played.Record(in, out); });
    // Input activity shows even when nothing can be sent; output activity needs an open output.
    if (MidiOutput1->State() == mosOpen)
        StatusStrip->OutputActivity();
}

// The order matters: the settings name the curve and the devices, and the devices open last, so
// the first note already meets the finished curve.
void TForm1::FormCreate(QObject*)
{
    try {
        Read_ini();
    } catch (const std::exception& e) {
        Application->HandleException(e.what());  // start-up goes on with the defaults
    }
    // "non", the default of a first run, names no device.
    chosenInput_ = midiportin == "non" ? "" : midiportin;
    chosenOutput_ = midiportout == "non" ? "" : midiportout;
    // A curve that cannot be loaded is told, and the notes pass as they are played until one can.
    try {
        // velfile keeps the name as the settings give it, for the caption; currentCurveFile_ is
        // the path actually tried, from which CurveFolder takes the dialogs' starting folder.
        currentCurveFile_ = CurveFileToOpen(velfile);
        LoadVelfile(currentCurveFile_);
        setWindowTitle(QString::fromStdString(velfile));
    } catch (const std::exception& e) {
        // Each entry becomes its own index, so 64 maps to 64; whatever a broken-off load left in
        // the table is overwritten.
        std::iota(Vel.begin(), Vel.end(), std::int16_t{0});
        Application->HandleException(e.what());
    }
    // Taken after success and failure alike, so the straight replacement curve does not count as
    // an unsaved change either.
    curveAsStored_ = Vel;
    // Only the exact spelling "Piano" gives 1; any other text gives 0.
    velmodefrag = velmode == "Piano" ? 1 : 0;

    cmbInput->clear();
    for (std::uint16_t thisDevice = 0; thisDevice < MIDIInput1->Numdevs(); ++thisDevice) {
        // Setting the id makes ProductName give that device's name. The component is left on the
        // last device, which does no harm because OpenDevs sets the chosen name afterwards.
        MIDIInput1->SetDeviceID(thisDevice);
        cmbInput->addItem(QString::fromStdString(MIDIInput1->ProductName()));
    }
    SelectSaved(cmbInput, chosenInput_);
    cmbOutput->clear();
    for (std::uint16_t thisDevice = 0; thisDevice < MidiOutput1->Numdevs(); ++thisDevice) {
        MidiOutput1->SetDeviceID(static_cast<std::int16_t>(thisDevice));
        cmbOutput->addItem(QString::fromStdString(MidiOutput1->ProductName()));
    }
    SelectSaved(cmbOutput, chosenOutput_);
    OpenDevs();
}

// Asks the MIDI system directly instead of stepping the components through the ids as FormCreate
// does, because the devices may be open here.
void TForm1::RefillLists()
{
    FillList(cmbInput, midiInGetNumDevs(), midiInGetDevCaps);
    SelectSaved(cmbInput, chosenInput_);
    FillList(cmbOutput, midiOutGetNumDevs(), midiOutGetDevCaps);
    SelectSaved(cmbOutput, chosenOutput_);
}

void TForm1::DevicesChanged()
{
    // A port that appears during shutdown must not open the devices again.
    if (leaving_)
        return;
    // The lists still show the state before the change, so this must be asked ahead of
    // RefillLists. A chosen port has come only if it was missing before and is listed after.
    const bool inputWasListed = Listed(cmbInput, chosenInput_), outputWasListed = Listed(cmbOutput, chosenOutput_);
    RefillLists();
    const bool inputCame = !inputWasListed && Listed(cmbInput, chosenInput_);
    const bool outputCame = !outputWasListed && Listed(cmbOutput, chosenOutput_);
    // A port that left, or one that nobody chose, changes only the lists and the status; a working
    // connection is not interrupted for it.
    if (!inputCame && !outputCame) {
        UpdateStatus();
        return;
    }
    // A port that went away took its connection with it: opening again makes a new one.
    CloseDevs();
    OpenDevs();
    for (const auto& [came, name] : {std::pair{inputCame, chosenInput_}, std::pair{outputCame, chosenOutput_}})
        if (came)
            std::fprintf(stderr, "keyshaper: %s is there: wired to it\n", name.c_str());
}

// Opens whatever the choice names now, so callers close the devices first. The status comes last
// to show the result; if opening throws, the timer brings the strip up to date later.
void TForm1::OpenDevs()
{
    MIDIInput1->SetProductName(chosenInput_);
    MidiOutput1->SetProductName(chosenOutput_);
    MIDIInput1->Open();
    MIDIInput1->Start();
    MidiOutput1->Open();
    UpdateStatus();
}

void TForm1::LookForMidiSystem()
{
    const std::string system = MidiBackendName();
    // The timer calls this each second, so it returns at once while the system is available. Only
    // jack and alsa are looked for again.
    if (leaving_ || MidiBackendAvailable() || (system != "jack" && system != "alsa"))
        return;
    // A new client needs the old devices closed; with no server they are only records now.
    MIDIInput1->Close();
    MidiOutput1->Close();
    if (!UseMidiBackend(system.c_str()))
        return;  // not there yet: the next look is a second away
    std::fprintf(stderr, "keyshaper: the %s server is there: joined it\n", system.c_str());
    // The lists come from the newly joined server, and SelectSaved may respell the choice, so they
    // are filled before the devices open.
    RefillLists();
    OpenDevs();
}

void TForm1::UpdateStatus()
{
    const auto state = [](const std::string& chosen, const QComboBox* list, bool open) {
        // The tests run from the strongest reason down: no choice gives None, a chosen name that
        // is not listed gives Absent, and only a listed one is judged by whether our device is
        // open.
        if (chosen.empty())
            return TMidiStatus::Port::None;
        if (!Listed(list, chosen))
            return TMidiStatus::Port::Absent;  // gone with its connection, even while ours is open
        return open ? TMidiStatus::Port::Connected : TMidiStatus::Port::NotOpen;
    };
    TMidiStatus status;
    status.System = MidiBackendName();
    status.Running = MidiBackendAvailable();
    status.Input = chosenInput_;
    status.Output = chosenOutput_;
    status.InputState = state(chosenInput_, cmbInput, MIDIInput1->State() == misOpen);
    status.OutputState = state(chosenOutput_, cmbOutput, MidiOutput1->State() == mosOpen);
    // Adds overflows, bytes and messages, so the figure says that something was lost, not how much
    // of one kind.
    status.Lost = overflows_ + MIDIInput1->DroppedSysexBytes() + MidiOutput1->DroppedSysexMessages();
    StatusStrip->Show(status);
}

// The components still carry the names they were opened with, even when the user has just picked
// others, so a loss is reported for the right port.
void TForm1::CloseDevs()
{
    // Losses are counted by the devices and gone with them, so they are told before closing.
    if (const std::uint64_t bytes = MIDIInput1->DroppedSysexBytes())
        std::fprintf(stderr, "keyshaper: %llu system-exclusive bytes from %s were lost: no receive buffer was free\n",
                     static_cast<unsigned long long>(bytes), MIDIInput1->ProductName().c_str());
    if (const std::uint64_t messages = MidiOutput1->DroppedSysexMessages())
        std::fprintf(stderr, "keyshaper: %llu system-exclusive messages for %s were lost: too long to send whole\n",
                     static_cast<unsigned long long>(messages), MidiOutput1->ProductName().c_str());
    // The input closes first, so no new events come in for an output that is closing.
    MIDIInput1->Close();
    MidiOutput1->Close();
}

void TForm1::cmbInputChange(QObject*)
{
    // What the user picks is the choice from now on; an untouched list keeps the saved one.
    if (cmbInput->currentIndex() >= 0)
        chosenInput_ = cmbInput->currentText().toStdString();
    // An index of -1 means that the saved device is absent: picking an output while the input is
    // unplugged keeps the input's name for its return.
    if (cmbOutput->currentIndex() >= 0)
        chosenOutput_ = cmbOutput->currentText().toStdString();
    CloseDevs();
    OpenDevs();
}

void TForm1::BankChange(QObject*)
{
    const std::optional<std::uint8_t> bufbank = bankField_->Value();
    // With a bad bank nothing is sent, not even the program.
    if (!bufbank) {
        bankField_->ShowProblem();
        return;
    }
    bankField_->ClearProblem();
    // Control change on the first channel: bank 5 with program 10 goes out as B0 00 05, then C0
    // 0A.
    MidiOutput1->PutShort(0xB0, 0, *bufbank);
    // A bank takes effect with the next program change: the one in Prog, once it is complete.
    if (const std::optional<std::uint8_t> bufpatch = progField_->Value()) {
        progField_->ClearProblem();
        // A program change has one data byte, so the third argument is not part of the MIDI
        // message.
        MidiOutput1->PutShort(0xC0, *bufpatch, *bufpatch);
    } else {
        // The bank has already gone out; it waits in the receiver until ProgChange sends a valid
        // program.
        progField_->ShowProblem();
    }
}

void TForm1::ProgChange(QObject*)
{
    const std::optional<std::uint8_t> bufpatch = progField_->Value();
    if (!bufpatch) {
        progField_->ShowProblem();
        return;
    }
    progField_->ClearProblem();
    // The bank is not repeated here, since the receiver keeps the last one it was sent.
    MidiOutput1->PutShort(0xC0, *bufpatch, *bufpatch);
}

std::string TForm1::CurveFolder() const
{
    // A relative name is resolved against the current directory: curves/a.vel used from /tmp gives
    // /tmp/curves. With no curve file the result is empty.
    return currentCurveFile_.empty() ? std::string() : QFileInfo(QString::fromStdString(currentCurveFile_)).absolutePath().toStdString();
}

void TForm1::LoadClick(QObject*)
{
    if (!dlgload->Execute(CurveFolder(), DataFolder()))
        return;
    // The caption names the curve in use, so it changes only once the load has worked.
    LoadVelfile(dlgload->FileName());
    setWindowTitle(QString::fromStdString(dlgload->FileName()));
    velfile = dlgload->FileName();
    currentCurveFile_ = velfile;
    // The loaded curve becomes the state that CurveChanged compares with. A load that throws never
    // gets here, so the old names and state stay.
    curveAsStored_ = Vel;
}

void TForm1::Save1Click(QObject*)
{
    if (!dlgsave->Execute(CurveFolder(), DataFolder()))
        return;
    // A failed save throws past the lines below, so the curve still counts as changed and quitting
    // asks again.
    SaveVelfile(dlgsave->FileName());
    setWindowTitle(QString::fromStdString(dlgsave->FileName()));
    currentCurveFile_ = dlgsave->FileName();
    curveAsStored_ = Vel;
}

// Compares values, not edits: a curve changed and then set back by hand counts as unchanged.
bool TForm1::CurveChanged() const { return Vel != curveAsStored_; }

bool TForm1::CurveMayBeLeft()
{
    // Without a display there is no one to ask, and a signal never waits for an answer.
    if (!CurveChanged() || !Application->MessageBoxes())
        return true;
    QMessageBox question(QMessageBox::Question, QString::fromStdString(Application->Title),
                         "The velocity curve has changed since it was loaded or saved. Save it before quitting?",
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setDefaultButton(QMessageBox::Save);
    switch (question.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        Save1Click(this);
        // If the save throws, the exception passes to the guard around the caller, and the program
        // stays as well.
        return !CurveChanged();  // a cancelled save dialog keeps the program
    // Cancel, and Escape or closing the box, which Qt treats as Cancel.
    default:
        return false;
    }
}

void TForm1::Velocity1Click(QObject*)
{
    // Copied before the editor opens, because exec returns only when Form2 is closed and Vel may
    // have changed by then.
    vel_back = Vel;
    Form2->exec();
}

void TForm1::Help2Click(QObject*)
{
    const QString help = QString::fromStdString(Application->HelpFile);
    // The page is looked for first, since openUrl can report success for a request that the
    // browser then fails to fulfil.
    if (!QFileInfo::exists(help) || !QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        Application->ShowNotice("The help could not be opened in a web browser. It is the page " + help.toStdString());
}

void TForm1::Version1Click(QObject*) { AboutBox->exec(); }

void TForm1::ShutdownSequence()
{
    if (leaving_)
        return;  // it runs once
    // This comes before leaving_ is set and any device is closed, so an exception leaves
    // everything running.
    WriteSettings(chosenInput_, chosenOutput_);  // a failure keeps the program, for the user to retry
    // Set before closing, so that neither a device change nor the timer opens the devices again.
    leaving_ = true;
    // Closing can hang on the MIDI system. If it does, the program ends with status 0, as the
    // settings are already written.
    ExitDeadline::Arm(0);
    try {
        CloseDevs();
    } catch (...) {
        // The program stays, so the deadline must not end it, and leaving_ is cleared to let the
        // next attempt through. The caller's guard shows the exception.
        ExitDeadline::Disarm();
        leaving_ = false;
        throw;
    }
    ExitDeadline::Disarm();
    // Only queues the end of the loop, so control still returns to the caller, and closeEvent can
    // accept its event.
    Application->Terminate();
}

void TForm1::FormClose(QObject*) { ShutdownSequence(); }

void TForm1::mnuExitClick(QObject*)
{
    if (CurveMayBeLeft())
        ShutdownSequence();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A failed shutdown keeps the program, and both devices, running; one under way goes on.
    bool leave = leaving_;
    // leave turns true only after FormClose has returned; a cancelled question or an exception
    // leaves it false, and the event is ignored.
    if (!leave)
        Application->Guarded([&] {
            if (CurveMayBeLeft()) {
                FormClose(this);
                leave = true;
            }
        });
    if (leave)
        event->accept();
    else
        event->ignore();
}

// Ends the program without asking about an unsaved curve. Unlike in ShutdownSequence, a failure
// here does not keep the program but turns the exit status to 1.
void TForm1::CloseFromSignal()
{
    if (leaving_) {
        Application->Terminate(1);  // a second signal while ending: at once
        return;
    }
    // Set before the settings are written: if a failure there opens a message box, a second signal
    // finds it set and ends the program without waiting for the user.
    leaving_ = true;
    int status = 0;
    try {
        WriteSettings(chosenInput_, chosenOutput_);
    } catch (const std::exception& e) {
        status = 1;
        Application->HandleException(e.what());
    }
    // Armed only after a settings error has been shown, so the time spent reading it does not
    // count against the deadline.
    ExitDeadline::Arm(status);
    try {
        CloseDevs();
    } catch (const std::exception& e) {
        status = 1;
        // Goes to stderr, not to a box, because the deadline is running and nothing may wait for
        // the user.
        std::fprintf(stderr, "keyshaper: %s\n", EndedError(e.what()).c_str());
    }
    ExitDeadline::Disarm();
    Application->Terminate(status);
}
