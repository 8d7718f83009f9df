#include "app/windows/MainForm.h"

#include "app/windows/AboutBox.h"
#include "app/life/Application.h"
#include "app/widgets/Controls.h"
#include "app/life/DataFolder.h"
#include "app/life/ExitDeadline.h"
#include "app/widgets/FittedLabel.h"
#include "app/widgets/Fonts.h"
#include "app/widgets/MidiNumberField.h"
#include "app/widgets/OnScreen.h"
#include "app/widgets/ProgramPicture.h"
#include "app/wiring/Settings.h"
#include "app/windows/VelocityEditor.h"
#include "platform/midi/MidiApi.h"
#include "velocity/VelocityFile.h"
#include "velocity/VelocityFilter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QUrl>
#include <QTimer>

#include <numeric>
#include <tuple>
#include <optional>


namespace {

// The designed outer size less a 4-pixel frame on each side and a 19-pixel caption.
constexpr QSize ClientSize{TForm1::OuterSize.width() - 8, TForm1::OuterSize.height() - 23};

// A list shows the names given, the one at selected chosen (-1: none); the program's own
// selection is not reported as the user's.
// Each device by its pretty name where the MIDI system gives one, its port's name beside it in
// the tooltip.
void ShowList(QComboBox* list, const std::vector<std::string>& names, const std::vector<TMidiDeviceNaming>& namings,
              int selected)
{
    list->clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QString name = QString::fromStdString(names[i]);
        const std::string& label = i < namings.size() ? namings[i].Label : std::string();
        list->addItem(label.empty() ? name : QString::fromStdString(label));
        list->setItemData(static_cast<int>(i), name, Qt::ToolTipRole);
    }
    list->setCurrentIndex(selected);
}

} // namespace

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : MidiSide([this] { Application->Guarded([this] { TakeMidiNews(); }); }),
      Shutdown({.WriteSettings =
                    [this] {
                        // A session's settings are what its last save kept: an end discards the rest.
                        if (!Session)
                            WriteSettings(Wiring.ChosenInput(), Wiring.ChosenOutput(), Wiring.ChosenInputDevice(),
                                          Wiring.ChosenOutputDevice());
                    },
                .CloseDevices = [this] { CloseDevs(); },
                .Leaving = [this] { Wiring.Leave(); },
                .Staying = [this] { Wiring.Stay(); }}),
      Wiring({.CloseDevices = [this] { CloseDevs(); },
              .OpenDevices = [this] { OpenDevs(); },
              .ListsChanged = [this] { ShowDeviceLists(); },
              .StatusChanged = [this] { ShowStatus(); },
              .DevicesOpen = [this] {
                  bool open = true;
                  OnMidiThread([&] {
                      open = (Wiring.InputIndex() < 0 || MIDIInput1->State() == misOpen) &&
                             (Wiring.OutputIndex() < 0 || MidiOutput1->State() == mosOpen);
                  });
                  return open;
              },
              .MidiSystem = [this] { return Status->MidiSystem(); }})
{
    setObjectName("Form1");
    setWindowTitle("Form1");
    setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon())));
    setFont(SystemFont());
    resize(ClientSize);
    move(157, 155);

    // The stored layout: the device components first, with their stored properties. They belong
    // to the MIDI thread, so they are made there, and their notifications are handled there.
    OnMidiThread([this] {
        MidiOutput1 = Components.InsertComponent(std::make_unique<TMidiOutput>(&Components));
        MidiOutput1->SetProductName("SB AWE32 MIDI Synth [620]");
        MIDIInput1 = Components.InsertComponent(std::make_unique<TMidiInput>(&Components));
        MIDIInput1->SetProductName("SB16 MIDI In [330]");
        MIDIInput1->SetCapacity(500);
        MIDIInput1->SetSysexBufferSize(200);
        MIDIInput1->SetSysexBufferCount(10);
        MIDIInput1->SetOnMidiInput([this](TObject* Sender) { MIDIInput1MidiInput(Sender); });
    });

    BuildMenu();
    BuildPanel();
    // Below the designed window: its controls keep their places.
    StatusStrip = new TStatusStrip(this, !Application || !Application->MessageBoxes());
    setStatusBar(StatusStrip);
    StatusStrip->AddButton(TakeWaitingCurve);
    StatusStrip->AddButton(Panic);
    StatusStrip->setFixedHeight(StatusStrip->fontMetrics().height() + 10);
    resize(ClientSize.width(), ClientSize.height() + StatusStrip->height());
    Status = std::make_unique<TStatusFacts>(Wiring, *MIDIInput1, *MidiOutput1);
    OnMidiThread([this] {
        MIDIInput1->SetOnOverflow([this](TObject*) {
            Status->CountOverflow();
            Status->Publish();
            MidiSide.StatusChanged();
        });
        // The window asks and does not wait: the facts come with the news.
        statusAsked_ = AllocateHWnd([this](TMessage&) {
            Status->Publish();
            MidiSide.StatusChanged();
        });
        Status->Publish();
    });
    auto* refresh = new QTimer(this);  // the devices' own loss counts, and a server that went
    connect(refresh, &QTimer::timeout, this, [this] {
        Application->Guarded([this] {
            // A MIDI thread held inside the MIDI system (a server that stopped answering) is said
            // on the strip, not in a box a second.
            Status->Ask([this] { PostMessage(statusAsked_, WM_USER, 0, 0); }, std::chrono::seconds(2));
            try {
                Wiring.Look();
            } catch (const EMidiThreadNotAnswering&) {
            }
            ShowStatus();
        });
    });
    refresh->start(1000);
    dlgload = std::make_unique<TVelocityFileDialog>(this, TVelocityFileDialog::Kind::Open);
    dlgsave = std::make_unique<TVelocityFileDialog>(this, TVelocityFileDialog::Kind::Save);
    if (Application)
        Application->SetOnSignalToClose([this] { Shutdown.FromSignal(); });
}

TForm1::~TForm1()
{
    if (Application)
        Application->SetOnSignalToClose(nullptr);
    // Closed and released where they belong, before anything they report to goes.
    OnMidiThreadToTheEnd([this] {
        DeallocateHWnd(statusAsked_);
        Components.DestroyComponents();
        MIDIInput1 = nullptr;
        MidiOutput1 = nullptr;
    });
}

void TForm1::TakeMidiNews()
{
    const TMidiSide::Activity seen = MidiSide.TakeNews(Played, PlayedReleases, PlayedPressures);
    if (seen.input)
        StatusStrip->InputActivity();
    if (seen.output)
        StatusStrip->OutputActivity();
    if (seen.status)
        ShowStatus();
}

void TForm1::BuildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    auto guarded = [](auto handler) { return [handler] { Application->Guarded(handler); }; };

    File1 = MainMenu1->addMenu(tr("&File"));
    File1->setObjectName("File1");
    Load = File1->addAction(tr("&Load"));
    Load->setObjectName("Load");
    Load->setShortcut(QKeySequence("Ctrl+L"));
    connect(Load, &QAction::triggered, this, guarded([this] { LoadClick(this); }));
    Save1 = File1->addAction(tr("&Save"));
    Save1->setObjectName("Save1");
    Save1->setShortcut(QKeySequence("Ctrl+S"));
    connect(Save1, &QAction::triggered, this, guarded([this] { Save1Click(this); }));
    // Beside the designed items: the release and pressure curves' own files.
    using Kind = TCurveDocument::Kind;
    const auto fileItem = [&](QAction*& item, const QString& text, const char* name, auto handler) {
        item = File1->addAction(text);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, guarded(handler));
    };
    fileItem(LoadRelease, tr("Load release curve…"), "LoadRelease", [this] { LoadOtherClick(Kind::Release); });
    fileItem(SaveRelease, tr("Save release curve…"), "SaveRelease", [this] { SaveOtherClick(Kind::Release); });
    fileItem(LoadPressure, tr("Load pressure curve…"), "LoadPressure", [this] { LoadOtherClick(Kind::Pressure); });
    fileItem(SavePressure, tr("Save pressure curve…"), "SavePressure", [this] { SaveOtherClick(Kind::Pressure); });
    // The shipped curves and the user's own, listed as the menu opens.
    Curves = File1->addMenu(tr("&Curves"));
    Curves->setObjectName("Curves");
    curvesMenu_ = std::make_unique<TCurvesMenu>(Curves, DataFolder(), UserCurveFolder(), [this](const std::string& file) {
        Application->Guarded([this, file] { ReplaceCurveWith(file, false); });
    });
    BindCurve = File1->addAction(tr("Use this curve for this keyboard"));
    BindCurve->setObjectName("BindCurve");
    connect(BindCurve, &QAction::triggered, this, guarded([this] { BindCurveClick(this); }));
    ForgetCurve = File1->addAction(tr("Forget this keyboard's curve"));
    ForgetCurve->setObjectName("ForgetCurve");
    connect(ForgetCurve, &QAction::triggered, this, guarded([this] { ForgetCurveClick(this); }));
    connect(File1, &QMenu::aboutToShow, this, [this] {
        const bool keyboard = !Wiring.ChosenInput().empty();
        BindCurve->setEnabled(keyboard && !velfile.empty());
        ForgetCurve->setEnabled(keyboard && KeyboardCurves.CurveFor(Wiring.ChosenInput()).has_value());
    });
    File1->addSeparator();
    mnuExit = File1->addAction(tr("E&xit"));
    mnuExit->setObjectName("mnuExit");
    mnuExit->setShortcut(QKeySequence("Ctrl+X"));
    connect(mnuExit, &QAction::triggered, this, guarded([this] { mnuExitClick(this); }));

    Velocity1 = MainMenu1->addAction(tr("&Velocity"));
    Velocity1->setObjectName("Velocity1");
    connect(Velocity1, &QAction::triggered, this, guarded([this] { Velocity1Click(this); }));
    // Fitting the curve to one's touch, one click away rather than two windows deep.
    TouchAndShapes = MainMenu1->addAction(tr("&Touch and shapes…"));
    TouchAndShapes->setObjectName("TouchAndShapes");
    connect(TouchAndShapes, &QAction::triggered, this, guarded([this] {
        Form2->OpenWithTouchWindow();
        Velocity1Click(this);
    }));

    // Ends every note now, for a synth that missed a note-off; from the strip's button or the keys.
    Panic = new QAction(tr("Panic"), this);
    Panic->setObjectName("Panic");
    Panic->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    Panic->setToolTip(tr("Ends every note still sounding on the output now (Ctrl+.)"));
    addAction(Panic);
    connect(Panic, &QAction::triggered, this, guarded([this] { PanicClick(this); }));
    TakeWaitingCurve = new QAction(this);
    TakeWaitingCurve->setObjectName("TakeWaitingCurve");
    TakeWaitingCurve->setVisible(false);
    connect(TakeWaitingCurve, &QAction::triggered, this, guarded([this] { TakeWaitingCurveClick(this); }));

    Help1 = MainMenu1->addMenu(tr("&Help"));
    Help1->setObjectName("Help1");
    Help2 = Help1->addAction(tr("&Help"));
    Help2->setObjectName("Help2");
    connect(Help2, &QAction::triggered, this, guarded([this] { Help2Click(this); }));
    N1 = Help1->addSeparator();
    N1->setObjectName("N1");
    Version1 = Help1->addAction(tr("&Version"));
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
    // Black labels on the designed light face, set together so that no theme can put black on
    // near-black; a dark theme keeps its own face and text instead of a light grey panel in it.
    // The lists inside keep the theme's own colours.
    QPalette face = pnlColumnHeading->palette();
    if (face.color(QPalette::Window).lightness() >= 128) {
        face.setColor(QPalette::WindowText, Qt::black);
        face.setColor(QPalette::Window, QColor(192, 192, 192));
    }
    pnlColumnHeading->setPalette(face);
    pnlColumnHeading->setAutoFillBackground(true);

    auto label = [this](const char* name, const QString& text, QRect geometry) {
        return Place(new TFittedLabel(text, pnlColumnHeading), name, geometry);
    };
    Label1 = label("Label1", tr("In"), {8, 8, 19, 13});
    Label2 = label("Label2", tr("out"), {8, 32, 28, 13});
    Label3 = label("Label3", tr("Bank"), {360, 40, 37, 13});
    Label4 = label("Label4", tr("Prog"), {472, 40, 37, 13});

    std::string system, reason;
    OnMidiThread([&] {
        system = MidiBackendName();
        reason = MidiBackendReason();
    });
    QString backend = tr("MIDI over %1: %2").arg(QString::fromStdString(system), QString::fromStdString(reason));
    if (system != "jack" && system != "alsa")  // no MIDI system of the desktop's: what would bring one
        backend += "\n" + tr("To play through the desktop's MIDI, start JACK or PipeWire, or load the ALSA sequencer "
                             "(modprobe snd-seq), and start Keyshaper again; KEYSHAPER_MIDI=jack, alsa or virtual "
                             "chooses one.");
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
        for (int i = 0; i < 128; ++i)
            numbers->addItem(QString::number(i));
        numbers->setCurrentIndex(0);
    }
    // Read aloud under the names the labels give them.
    const std::pair<QLabel*, QComboBox*> named[] = {{Label1, cmbInput}, {Label2, cmbOutput}, {Label3, Bank}, {Label4, Prog}};
    for (const auto& [name, control] : named)
        name->setBuddy(control);
    cmbInput->setAccessibleName(tr("MIDI input"));
    cmbOutput->setAccessibleName(tr("MIDI output"));
    Bank->setAccessibleName(tr("Bank"));
    Prog->setAccessibleName(tr("Program"));
    setTabOrder(cmbInput, cmbOutput);
    setTabOrder(cmbOutput, Bank);
    setTabOrder(Bank, Prog);

    // Only the user's changes are reported; the program's own selections are not.
    auto guarded = [](auto handler) { return [handler] { Application->Guarded(handler); }; };
    connect(cmbInput, &QComboBox::activated, this, guarded([this] { cmbInputChange(cmbInput); }));
    connect(cmbOutput, &QComboBox::activated, this, guarded([this] { cmbInputChange(cmbOutput); }));
    bankField_ = new TMidiNumberField(Bank, tr("Bank"),
                                      tr("Bank select (controller 0), sent with the program on Enter, on leaving the "
                                         "field or on a pick from the list: 0 to 127, or $0 to $7F"),
                                      guarded([this] { BankChange(Bank); }));
    progField_ = new TMidiNumberField(Prog, tr("Program"),
                                      tr("Program change, sent on Enter, on leaving the field or on a pick from the "
                                         "list: 0 to 127, or $0 to $7F"),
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
    if (pnlColumnHeading)
        pnlColumnHeading->setGeometry(0, 0, centralWidget()->width(), 65);
}

void TForm1::MIDIInput1MidiInput(TObject* Sender)
{
    auto* input = dynamic_cast<TMidiInput*>(Sender);
    if (!input)
        throw EInvalidCast();
    MidiSide.Filter(*input, *MidiOutput1);  // on the MIDI thread
}

void TForm1::FormCreate(QObject*)
{
    // Each read on its own: settings that fail to read leave the bindings read all the same (or
    // known as unread), so that no later binding writes over the ones that were not read.
    std::string told;
    try {
        Read_ini();
    } catch (const std::exception& e) {
        told = e.what();
        Application->HandleException(told);  // start-up goes on with the defaults
    }
    KeyboardCurves.KnowDevicesBy([this](const std::string& keyboard) { return Wiring.DeviceOfInput(keyboard); });
    try {
        KeyboardCurves.Read();
    } catch (const std::exception& e) {
        if (e.what() != told)  // a file that cannot be read at all is told once
            Application->HandleException(e.what());
    }
    // "non", the default of a first run, names no device.
    Wiring.Choose(midiportin == "non" ? "" : midiportin, midiportout == "non" ? "" : midiportout, midiportindevice,
                  midiportoutdevice);
    // A curve that cannot be loaded is told, and the notes pass as they are played until one can.
    std::string curveFile;
    try {
        curveFile = CurveFileToOpen(velfile);
        LoadVelfile(curveFile);
        ShowCaption(velfile);
    } catch (const std::exception& e) {
        std::iota(Vel.begin(), Vel.end(), std::int16_t{0});
        Application->HandleException(e.what());
    }
    Curve.Kept(curveFile, Vel);
    velmodefrag = velmode == "Piano" ? 1 : 0;
    UseOtherCurves({releasefile, pressurefile});

    // The device lists, the saved devices selected, from the names the MIDI system lists now.
    Wiring.ReadDevices();
    OpenDevs();
    if (Wiring.ChosenInput().empty() || Wiring.ChosenOutput().empty()) {
        // Named as the labels name the lists, in the user's language; with nothing to pick, what
        // would give the lists something.
        const auto named = [](const QLabel* label) { return label->text().remove('&'); };
        pickHint_ = Wiring.Inputs().empty() && Wiring.Outputs().empty()
                        ? tr("No MIDI devices to pick: start JACK or PipeWire, or load the ALSA sequencer (snd-seq)")
                        : tr("First pick your keyboard in %1, then your synth in %2").arg(named(Label1), named(Label2));
        StatusStrip->Tell(pickHint_, true);
    }
    if (TApplication::TSession* session = Application->Session())
        StartSession(*session);
}

void TForm1::StartSession(TApplication::TSession& session)
{
    Session = std::make_unique<TSessionLink>(
        *session.Client, session.Opened.Path,
        TSessionLink::Window{.Curve = Curve,
                             .Release = ReleaseCurve,
                             .Pressure = PressureCurve,
                             .Keyboards = KeyboardCurves,
                             .WriteSettings =
                                 [this] {
                                     WriteSettings(Wiring.ChosenInput(), Wiring.ChosenOutput(), Wiring.ChosenInputDevice(),
                                                   Wiring.ChosenOutputDevice());
                                 },
                             .SettingsNow =
                                 [this] {
                                     // A curve loaded from outside is unsaved until the session keeps its copy.
                                     return Wiring.ChosenInput() + '\n' + Wiring.ChosenOutput() + '\n' + velmode + '\n' +
                                            velfile + '\n' + releasefile + '\n' + pressurefile;
                                 },
                             .Show = [this](bool shown) { ShowFromSession(shown); },
                             .Saved = [this](const std::string& file) { ShowCaption(file); }});
    Load->setText(tr("&Load into the session"));
    ExportCurve = new QAction(tr("&Export curve…"), this);
    ExportCurve->setObjectName("ExportCurve");
    File1->insertAction(LoadRelease, ExportCurve);  // beside Save
    connect(ExportCurve, &QAction::triggered, this, [this] { Application->Guarded([this] { ExportCurveClick(this); }); });
    const bool shown = Session->StartsShown();
    if (!shown)
        Application->StartHidden();
    Session->WindowShown(shown);
    session.Client->AnswerOpen({});
}

void TForm1::ShowFromSession(bool shown)
{
    setVisible(shown);
    if (shown)
        raise();
    Session->WindowShown(shown);
}

void TForm1::ExportCurveClick(QObject*)
{
    // A copy outside the session: the session's own curve stays the one in use.
    if (!dlgsave->Execute(UserCurveFolder(), DataFolder()))
        return;
    SaveVelfile(dlgsave->FileName());
    StatusStrip->Tell(tr("Curve exported to %1").arg(QString::fromStdString(dlgsave->FileName())));
}

void TForm1::ShowDeviceLists()
{
    ShowList(cmbInput, Wiring.Inputs(), Wiring.InputNamings(), Wiring.InputIndex());
    ShowList(cmbOutput, Wiring.Outputs(), Wiring.OutputNamings(), Wiring.OutputIndex());
}

void TForm1::ShowCaption(const std::string& file)
{
    // The caption is the file; an asterisk follows it while the curve differs from it.
    setWindowTitle(QString::fromStdString(file) + "[*]");
    setWindowModified(Curve.Changed());
}

void TForm1::ShowStatus()
{
    StatusStrip->Show(Status->Now());
    setWindowModified(Curve.Changed());
    const auto nameOf = [](const std::string& file) { return QFileInfo(QString::fromStdString(file)).completeBaseName(); };
    StatusStrip->ShowCurve(nameOf(velfile), CurveFromKeyboard, Curve.Changed(),
                           waitingCurve_.empty() ? QString() : nameOf(waitingCurve_));
    TakeWaitingCurve->setVisible(!waitingCurve_.empty());
    TakeWaitingCurve->setText(tr("Take %1").arg(nameOf(waitingCurve_)));
}

void TForm1::OpenDevs()
{
    OnMidiThread([this] {
        const TStatusFacts::PublishedAtTheEnd published(*Status);
        MIDIInput1->SetProductName(Wiring.InputToOpen());
        MidiOutput1->SetProductName(Wiring.OutputToOpen());
        MIDIInput1->Open();
        MIDIInput1->Start();
        MidiOutput1->Open();
    });
    ApplyKeyboardCurve();
    ShowStatus();
}

void TForm1::UseOtherCurves(const TKeyboardCurves::OtherCurves& files)
{
    // Each once chosen; one that cannot be loaded is told, and its values pass as played.
    for (const auto& [file, inUse, curve, document] : {std::tuple{files.Release, &releasefile, &ReleaseVel, &ReleaseCurve},
                                                      {files.Pressure, &pressurefile, &PressureVel, &PressureCurve}}) {
        if (file.empty() || document->Changed())
            continue;
        *inUse = file;
        try {
            *curve = LoadVelocityTable(CurveFileToOpen(file));
        } catch (const std::exception& e) {
            std::iota(curve->begin(), curve->end(), std::int16_t{0});
            Application->HandleException(e.what());
        }
        document->Kept(CurveFileToOpen(file), *curve);
    }
}

void TForm1::ApplyKeyboardCurve()
{
    using Kind = TKeyboardCurves::Brought::Kind;
    const TKeyboardCurves::Brought brought =
        KeyboardCurves.WhatIsBrought(Wiring.ChosenInput(), MIDIInput1->State() == misOpen, velfile);
    if (brought.What == Kind::Nothing)
        return;
    // A binding made before devices were known learns the one it is wired to now.
    KeyboardCurves.LearnDevice(Wiring.ChosenInput());
    // Its keys come with it, whatever its curve does: they are the keyboard's, not the curve's.
    keysInUse_ = KeyboardCurves.KeysFor(Wiring.ChosenInput());
    MidiSide.UseKeys(keysAsPlayed_ ? std::nullopt : keysInUse_);
    // So do its release and pressure curves, where it names any that are not in use already.
    TKeyboardCurves::OtherCurves others = KeyboardCurves.OtherCurvesFor(Wiring.ChosenInput());
    if (others.Release == releasefile)
        others.Release.clear();
    if (others.Pressure == pressurefile)
        others.Pressure.clear();
    UseOtherCurves(others);
    waitingCurve_.clear();
    if (brought.What != Kind::CurveToLoad) {
        CurveFromKeyboard = brought.What == Kind::CurveInUse;
        return;
    }
    // An unsaved edit is never thrown away unasked: the user who picked the keyboard is asked;
    // a keyboard that came back by itself, or an answer that keeps the edit, leaves its curve
    // waiting in the strip.
    if (Curve.Changed() && (!userPicking_ || !Application->MessageBoxes() || !CurveMayBeLeft(TCurveDocument::Leaving::Replacing))) {
        waitingCurve_ = brought.File;
        return;
    }
    try {
        LoadCurve(brought.File);
        CurveFromKeyboard = true;
    } catch (const std::exception& e) {
        // The binding stays until the user changes it: the file may come back (a disk not mounted yet).
        Application->HandleException(tr("The curve of %1 was not loaded, and the curve in use stays: %2")
                                         .arg(QString::fromStdString(Wiring.ChosenInput()), QString::fromStdString(e.what()))
                                         .toStdString());
    }
}

void TForm1::EvenOutKeys(const std::optional<TKeyCorrection>& keys)
{
    if (!Wiring.ChosenInput().empty())
        KeyboardCurves.BindKeys(Wiring.ChosenInput(), keys);
    keysInUse_ = keys;
    MidiSide.UseKeys(keysAsPlayed_ ? std::nullopt : keysInUse_);
    if (!Wiring.ChosenInput().empty())
        StatusStrip->Tell(keys ? tr("%1 now plays with its keys evened out").arg(QString::fromStdString(Wiring.ChosenInput()))
                               : tr("%1 now plays its keys as they come").arg(QString::fromStdString(Wiring.ChosenInput())));
}

void TForm1::CompareKeysAsPlayed(bool asPlayed)
{
    keysAsPlayed_ = asPlayed;
    MidiSide.UseKeys(keysAsPlayed_ ? std::nullopt : keysInUse_);
}

void TForm1::BindCurveClick(QObject*)
{
    if (Wiring.ChosenInput().empty() || velfile.empty())
        return;
    KeyboardCurves.Bind(Wiring.ChosenInput(), velfile, TKeyboardCurves::OtherCurves{releasefile, pressurefile});
    CurveFromKeyboard = true;
    StatusStrip->Tell(tr("%1 now brings %2 whenever it is wired")
                          .arg(QString::fromStdString(Wiring.ChosenInput()), QString::fromStdString(velfile)));
    ShowStatus();
}

void TForm1::ForgetCurveClick(QObject*)
{
    KeyboardCurves.Forget(Wiring.ChosenInput());
    CurveFromKeyboard = false;
    StatusStrip->Tell(tr("%1 brings no curve of its own any more").arg(QString::fromStdString(Wiring.ChosenInput())));
    ShowStatus();
}

void TForm1::CloseDevs()
{
    OnMidiThread([this] {
        Status->TellDeviceLosses();
        // A prefix of the keyboard that goes waits for nothing more: it leaves unchanged, as one
        // that no note-on follows does, before the output closes.
        MidiSide.FlushPrefixes(*MidiOutput1);
        const TStatusFacts::PublishedAtTheEnd published(*Status);  // a close that throws leaves a device open
        MIDIInput1->Close();
        MidiOutput1->Close();
    });
}

void TForm1::cmbInputChange(QObject*)
{
    // What the user picks is the choice from now on; an untouched list keeps the saved one.
    Wiring.Pick(cmbInput->currentIndex(), cmbOutput->currentIndex());
    CloseDevs();
    userPicking_ = true;
    struct Picked {
        bool& picking;
        ~Picked() { picking = false; }
    } picked{userPicking_};
    OpenDevs();
    if (!Wiring.ChosenInput().empty() && !Wiring.ChosenOutput().empty())
        StatusStrip->Untell(pickHint_);  // both picked: the hint has done its work
}

namespace {

// The field's number, with its problem shown or cleared; none when it holds no number.
std::optional<std::uint8_t> NumberIn(TMidiNumberField& field)
{
    const std::optional<std::uint8_t> value = field.Value();
    if (value)
        field.ClearProblem();
    else
        field.ShowProblem();
    return value;
}

} // namespace

void TForm1::BankChange(QObject*)
{
    const std::optional<std::uint8_t> bufbank = NumberIn(*bankField_);
    if (!bufbank)
        return;
    OnMidiThread([&] { MidiOutput1->PutShort(0xB0, 0, *bufbank); });
    // A bank takes effect with the next program change: the one in Prog, once it is complete.
    if (const std::optional<std::uint8_t> bufpatch = progField_->Value()) {
        progField_->ClearProblem();
        OnMidiThread([&] { MidiOutput1->PutShort(0xC0, *bufpatch, *bufpatch); });
    } else {
        progField_->ShowProblem(tr("Bank %1 was sent; the program change that makes it take effect needs a number "
                                   "from 0 to 127, or $0 to $7F, in Prog")
                                    .arg(*bufbank));
    }
}

void TForm1::ProgChange(QObject*)
{
    if (const std::optional<std::uint8_t> bufpatch = NumberIn(*progField_))
        OnMidiThread([&] { MidiOutput1->PutShort(0xC0, *bufpatch, *bufpatch); });
}

void TForm1::LoadClick(QObject*)
{
    if (dlgload->Execute(Curve.Folder(), DataFolder()))
        ReplaceCurveWith(dlgload->FileName(), false);
}

bool TForm1::ReplaceCurveWith(const std::string& file, bool fromKeyboard)
{
    if (!CurveMayBeLeft(TCurveDocument::Leaving::Replacing)) {
        ShowStatus();
        return false;
    }
    LoadCurve(file);
    CurveFromKeyboard = fromKeyboard;
    ShowStatus();
    return true;
}

void TForm1::TakeWaitingCurveClick(QObject*)
{
    if (waitingCurve_.empty())
        return;
    const std::string file = waitingCurve_;
    if (ReplaceCurveWith(file, true))
        waitingCurve_.clear();
    ShowStatus();
}

void TForm1::LoadCurve(const std::string& file)
{
    // The caption names the curve in use, so it changes only once the load has worked.
    LoadVelfile(file);
    ShowCaption(file);
    velfile = file;
    Curve.Kept(velfile, Vel);
}

void TForm1::PanicClick(QObject*)
{
    if (MidiOutput1->State() != mosOpen) {
        StatusStrip->Tell(tr("Panic: no output is open, no note to end"));
        return;
    }
    OnMidiThread([this] { MidiOutput1->Reset(); });
    StatusStrip->Tell(tr("Panic: every note on %1 ended").arg(QString::fromStdString(MidiOutput1->ProductName())));
}

std::string TForm1::SaveStartsAt(const TCurveDocument& document)
{
    // A curve of the user's own is proposed under its own name, beside itself; a shipped one (a
    // folder the user cannot write) or none, in the user's curve folder, which the Curves menu lists.
    const QString shipped = QDir(QString::fromStdString(DataFolder())).absolutePath();
    if (!document.File().empty() && QDir(QString::fromStdString(document.Folder())).absolutePath() != shipped)
        return document.File();
    const std::string folder = UserCurveFolder();
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

void TForm1::Save1Click(QObject*)
{
    if (Session) {
        // Where the session keeps it, without asking.
        Session->Save();
        StatusStrip->Tell(tr("Saved in the session"));
        ShowStatus();
        return;
    }
    if (!dlgsave->Execute(SaveStartsAt(Curve), DataFolder()))
        return;
    SaveVelfile(dlgsave->FileName());
    // The saved file is the curve in use from now on: the strip names it, a binding binds it and
    // the next start brings it back.
    velfile = dlgsave->FileName();
    ShowCaption(dlgsave->FileName());
    Curve.Kept(dlgsave->FileName(), Vel);
    // Saving is keeping: a keyboard in use that brings a curve of its own brings the saved one
    // from now on, or the next start would play its old curve instead.
    const std::string keyboard = Wiring.ChosenInput();
    const std::optional<std::string> bound = keyboard.empty() ? std::nullopt : KeyboardCurves.CurveFor(keyboard);
    CurveFromKeyboard = bound && CurveFileToOpen(*bound) == velfile;
    if (bound && !CurveFromKeyboard) {
        KeyboardCurves.Bind(keyboard, velfile);
        CurveFromKeyboard = true;
        StatusStrip->Tell(tr("%1 now brings %2 whenever it is wired")
                              .arg(QString::fromStdString(keyboard), QString::fromStdString(velfile)));
    }
    ShowStatus();
}

void TForm1::Velocity1Click(QObject*)
{
    vel_back = Vel;
    Form2->exec();
    ShowStatus();  // the strip says whether the curve that plays was edited
}

void TForm1::Help2Click(QObject*)
{
    const QString help = QString::fromStdString(Application->HelpFile);
    // The browser is started from here and must hear SIGTERM and the others as usual.
    const ExitDeadline::SignalsForChildren browserSignals;
    if (!QFileInfo::exists(help) || !QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
        Application->ShowNotice(tr("The help could not be opened in a web browser. It is the page %1").arg(help).toStdString());
}

void TForm1::Version1Click(QObject*) { AboutBox->exec(); }

bool TForm1::CurveMayBeLeft(TCurveDocument::Leaving why)
{
    // Without a display there is no one to ask.
    if (!Application->MessageBoxes())
        return true;
    if (!Curve.MayBeLeft(this, Application->Title, [this] { Save1Click(this); }, why))
        return false;
    // Quitting leaves the release and pressure curves too; another note-on curve leaves them be.
    using Kind = TCurveDocument::Kind;
    return why != TCurveDocument::Leaving::Quitting ||
           (ReleaseCurve.MayBeLeft(this, Application->Title, [this] { SaveOtherClick(Kind::Release); }) &&
            PressureCurve.MayBeLeft(this, Application->Title, [this] { SaveOtherClick(Kind::Pressure); }));
}

void TForm1::LoadOtherClick(TCurveDocument::Kind kind)
{
    const bool release = kind == TCurveDocument::Kind::Release;
    TCurveDocument& document = release ? ReleaseCurve : PressureCurve;
    if (!dlgload->Execute(document.Folder(), DataFolder()))
        return;
    if (Application->MessageBoxes() &&
        !document.MayBeLeft(this, Application->Title, [this, kind] { SaveOtherClick(kind); }, TCurveDocument::Leaving::Replacing))
        return;
    const std::string file = dlgload->FileName();
    (release ? ReleaseVel : PressureVel) = LoadVelocityTable(file);  // a file that cannot be loaded leaves the curve
    (release ? releasefile : pressurefile) = file;
    document.Kept(file, release ? ReleaseVel : PressureVel);
    StatusStrip->Tell((release ? tr("Release curve: %1") : tr("Pressure curve: %1")).arg(QString::fromStdString(file)));
}

void TForm1::SaveOtherClick(TCurveDocument::Kind kind)
{
    const bool release = kind == TCurveDocument::Kind::Release;
    TCurveDocument& document = release ? ReleaseCurve : PressureCurve;
    if (!dlgsave->Execute(SaveStartsAt(document), DataFolder()))
        return;
    const std::string file = dlgsave->FileName();
    SaveVelocityTable(file, release ? ReleaseVel : PressureVel);
    (release ? releasefile : pressurefile) = file;
    document.Kept(file, release ? ReleaseVel : PressureVel);
    StatusStrip->Tell((release ? tr("Release curve: %1") : tr("Pressure curve: %1")).arg(QString::fromStdString(file)));
}

void TForm1::FormClose(QObject*) { Shutdown.Orderly(); }

void TForm1::mnuExitClick(QObject*)
{
    if (CurveMayBeLeft())
        Shutdown.Orderly();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // In a session, closing the window hides it; the session server ends the program.
    if (Session && !Shutdown.Leaving()) {
        event->ignore();
        ShowFromSession(false);
        return;
    }
    // A failed shutdown keeps the program, and both devices, running; one under way goes on.
    bool leave = Shutdown.Leaving();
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
