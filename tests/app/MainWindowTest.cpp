#include "ProgramFixture.h"
#include "ScopedVariable.h"
#include "app/windows/TouchWindow.h"
#include "app/life/DataFolder.h"
#include "platform/midi/MidiApi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <thread>

namespace {

// Adds nothing to ProgramTest but a suite name of its own, and is the base of the keyboard, typing
// and quitting fixtures further down.
class MainWindow : public ProgramTest {};

// The half curve turns 100 into 50 and, rounding down, 1 into 0. A note-on whose velocity becomes
// 0 still leaves as a note-on, while the note-off keeps its velocity of 100 and the SysEx message
// passes byte for byte.
TEST_F(MainWindow, NotesAreRewrittenInSynthMode)
{
    StartWired("Synth");
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 50}}));
    EXPECT_EQ(Through({0x90, 60, 1}), (std::vector<Bytes>{{0x90, 60, 0}})) << "entry 1 of the curve is 0";
    EXPECT_EQ(Through({0x80, 60, 100}), (std::vector<Bytes>{{0x80, 60, 100}}));
    EXPECT_EQ(Through({0xF0, 0x7E, 0x01, 0xF7}), (std::vector<Bytes>{{0xF0, 0x7E, 0x01, 0xF7}}));
}

TEST_F(MainWindow, NotesAreRewrittenInPianoMode)
{
    StartWired("Piano");
    // The half curve already holds 0 at entry 1. With 90 there, silence can come only from the
    // piano mode's own rule for velocity 1, not from the curve.
    Vel[1] = 90;
    EXPECT_EQ(Through({0x91, 61, 1}), (std::vector<Bytes>{{0x91, 61, 0}})) << "velocity 1 is silent on a piano";
    // The top velocity still goes through the curve: 127 halved and rounded down is 63.
    EXPECT_EQ(Through({0x91, 61, 127}), (std::vector<Bytes>{{0x91, 61, 63}}));
}

TEST_F(MainWindow, FilteringGoesOnWhileTheEditorIsOpen)
{
    StartWired("Synth");
    std::vector<Bytes> whileOpen;
    // Triggering Velocity1 does not return until the editor closes, so this is queued first and
    // runs inside the editor's event loop. Closing the editor here is what lets the test go on.
    QTimer::singleShot(0, [&] {
        Vel[100] = 7;  // as a drawing would
        whileOpen = Through({0x90, 60, 100});
        Form2->close();
    });
    Form1->Velocity1->trigger();
    EXPECT_EQ(whileOpen, (std::vector<Bytes>{{0x90, 60, 7}}));
    // vel_back still has the 50 from before the edit, while the note played with the new 7: the
    // copy is taken at opening and later edits reach only Vel.
    EXPECT_EQ(vel_back[100], 50) << "the editor was opened on a copy of the curve";
}

TEST_F(MainWindow, ChoosingAnotherOutputEndsTheNotesHeldOnTheOldOne)
{
    StartWired();
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 50}}));
    EXPECT_EQ(Through({0xB3, 64, 127}), (std::vector<Bytes>{{0xB3, 64, 127}}));
    Form1->cmbOutput->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so the
    // test emits it to set off the rewiring.
    emit Form1->cmbOutput->activated(0);  // as a pick from the list
    ASSERT_EQ(Form1->MidiOutput1->ProductName(), "Virtual 1");
    // Output 1 is the old synth. It gets a note-off for key 60 on the first channel and a pedal
    // release on the fourth, each on the channel where the note or pedal was pressed.
    EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0x80, 60, 64}, {0xB3, 64, 0}}));
    EXPECT_TRUE(TestMidi().TakeSent(0).empty()) << "the new synth never heard the note";
}

// A stuck note (a synth that missed its note-off) ends from the keys, and the strip says so.
TEST_F(MainWindow, PanicEndsEveryHeldNoteAndSaysSo)
{
    StartWired();
    Through({0x90, 60, 100});
    Through({0x95, 72, 40});
    Through({0xB0, 64, 127});
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    // The key goes to whichever widget has the focus, as a real key press would. That is why the
    // window has to be shown and active first; otherwise there may be no focus widget to send it
    // to.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Period, Qt::ControlModifier);
    // The pedal was pressed last but is released second, because the first channel is finished
    // before the sixth. The exact list also shows that each held note is ended once.
    EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0x80, 60, 64}, {0xB0, 64, 0}, {0x85, 72, 64}}))
        << "channel by channel: its notes, then its pedal";
    EXPECT_TRUE(ToldShown(*Form1->StatusStrip).contains("every note on Virtual 2 ended"))
        << ToldShown(*Form1->StatusStrip).toStdString();
    // The first panic also cleared the record of what sounds, so a second one finds nothing to end
    // and sends no bytes.
    Form1->Panic->trigger();  // the strip's button: nothing sounds any more, nothing to send
    EXPECT_TRUE(TestMidi().TakeSent(1).empty());
    EXPECT_EQ(Through({0x90, 61, 100}), (std::vector<Bytes>{{0x90, 61, 50}})) << "playing goes on";
}

// The shipped curves and the user's own, two clicks away; Save starts in the user's folder when
// the curve in use is a shipped one.
TEST_F(MainWindow, CurvesMenuLoadsAsLoadDoes)
{
    const ScopedVariable data("XDG_DATA_HOME", folder.file("data"));
    StartWired();
    std::filesystem::create_directories(folder.file("data/keyshaper/curves"));
    std::string quarter;
    for (int v = 0; v < 128; ++v)
        quarter += std::to_string(v / 4) + "\r\n";
    const std::string own = folder.write("data/keyshaper/curves/mine.vel", quarter);
    emit Form1->Curves->aboutToShow();
    QStringList shown;
    for (const QAction* item : Form1->Curves->actions())
        if (!item->isSeparator())
            shown << item->text();
    EXPECT_EQ(shown, (QStringList{"fixed-100", "hard", "linear", "soft", "sx-p20", "mine"}));

    for (QAction* item : Form1->Curves->actions())
        if (item->text() == "fixed-100")
            item->trigger();
    EXPECT_EQ(velfile, DataFolder() + "/fixed-100.vel");
    EXPECT_EQ(CaptionShown(Form1).toStdString(), velfile);
    EXPECT_EQ(Through({0x90, 60, 30}), (std::vector<Bytes>{{0x90, 60, 100}}));
    AnsweredSave().AnswerWith([] { return std::nullopt; });
    Form1->Save1->trigger();
    EXPECT_EQ(AnsweredSave().StartFolder(), UserCurveFolder()) << "a shipped curve is saved among the user's";

    for (QAction* item : Form1->Curves->actions())
        if (item->text() == "mine")
            item->trigger();
    EXPECT_EQ(velfile, own);
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 25}}));
    Form1->Save1->trigger();
    EXPECT_EQ(AnsweredSave().StartFolder(), own) << "a curve of the user's is proposed under its own name";
}

// Each keyboard its own curve: bound from the File menu, loaded whenever its keyboard is wired,
// kept in the settings; a keyboard without one keeps the curve in use.
class KeyboardCurve : public MainWindow {
public:
    // Acts as a user's pick from the input list: the index is set, then activated is emitted,
    // since setting the index does not emit it. It is public because the replacing cases call it
    // from lambdas outside the class.
    void PickInput(int index)
    {
        Form1->cmbInput->setCurrentIndex(index);
        emit Form1->cmbInput->activated(index);
    }
protected:
    // Writes a curve that divides by four and returns its path. Velocity 100 gives 25 through it
    // and 50 through the half curve, so one note tells which of the two is in use.
    std::string Quarter()
    {
        std::string text;
        for (int v = 0; v < 128; ++v)
            text += std::to_string(v / 4) + "\r\n";
        return folder.write("quarter.vel", text);
    }
};

TEST_F(KeyboardCurve, EachKeyboardBringsItsOwn)
{
    StartWired();  // Virtual 1 plays through the half curve
    const std::string half = velfile, quarter = Quarter();
    Form1->BindCurve->trigger();
    EXPECT_NE(SavedSettings().find("[keyboards]"), std::string::npos) << SavedSettings();
    EXPECT_NE(SavedSettings().find("keyboard1=Virtual 1"), std::string::npos) << SavedSettings();
    EXPECT_TRUE(CurveShown(*Form1->StatusStrip).endsWith("(this keyboard's)"))
        << CurveShown(*Form1->StatusStrip).toStdString();

    PickInput(1);  // Virtual 2, bound to nothing: the curve in use stays
    EXPECT_EQ(velfile, half);
    EXPECT_EQ(CurveShown(*Form1->StatusStrip), "curve: half");
    AnsweredLoad().AnswerWith([&] { return std::optional(quarter); });
    Form1->Load->trigger();
    Form1->BindCurve->trigger();

    PickInput(0);
    EXPECT_EQ(velfile, half) << "Virtual 1 brought its curve";
    EXPECT_EQ(CaptionShown(Form1).toStdString(), half) << "loaded as File > Load loads it";
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 50}}));
    PickInput(1);
    EXPECT_EQ(velfile, quarter);

    // A bound file that no longer loads: said, the curve in use stays, the binding too.
    std::filesystem::remove(half);
    PickInput(0);
    EXPECT_EQ(velfile, quarter);
    EXPECT_NE(Printed().find("The curve of Virtual 1 was not loaded, and the curve in use stays"), std::string::npos)
        << Printed();
    const std::string bindingOf1 = "keyboard1=Virtual 1\ncurve1=" + half;
    EXPECT_NE(SavedSettings().find(bindingOf1), std::string::npos) << SavedSettings();
    Form1->ForgetCurve->trigger();
    const std::string saved = SavedSettings();
    EXPECT_EQ(saved.substr(saved.find("[keyboards]")).find("=Virtual 1"), std::string::npos) << saved;
    EXPECT_NE(SavedSettings().find("keyboard2=Virtual 2"), std::string::npos) << "the other binding stays, in its place";
}

TEST_F(KeyboardCurve, TheWiredKeyboardsCurveLoadsAtStartUp)
{
    const std::string quarter = Quarter();
    // The general velfile names the half curve and the binding names the quarter curve. They
    // differ on purpose, so the result shows which one wins at the start.
    Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() +
             "\n[keyboards]\ncount=1\nkeyboard1=Virtual 1\ncurve1=" + quarter + "\n");
    Start();
    // Whatever went out during the start is taken and dropped, so that the next list holds only
    // what the played note caused.
    TestMidi().TakeSent(1);
    EXPECT_EQ(velfile, quarter);
    // 100 divided by four is 25. The half curve from velfile would have given 50.
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 25}}));
    EXPECT_EQ(CurveShown(*Form1->StatusStrip), "curve: quarter (this keyboard's)");
}

// Two keyboards, each with its own key correction: each plays with its own whichever is wired,
// a keyboard unplugged and plugged in again comes back with its own, and both do after a restart.
TEST_F(KeyboardCurve, EachKeyboardPlaysItsOwnKeysThroughUnpluggingAndARestart)
{
    const std::vector<std::string> outputs{"Virtual 1", "Virtual 2"};
    // Keys stands third among the inputs and is no output. Its place in this list, 2, is the cable
    // the notes are injected on and the index picked in the input list.
    TestMidi().SetDevices({"Virtual 1", "Virtual 2", "Keys"}, outputs);
    // A correction is written as key:change, so 60:-20 takes 20 from the velocity of key 60.
    // Neither keyboard has a curve bound, so both play through the half curve.
    Settings("[midiport]\nmidiIn=Keys\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() +
             "\n[keyboards]\ncount=2\nkeyboard1=Keys\nkeys1=60:-20\nkeyboard2=Virtual 1\nkeys2=61:10\n");
    const auto plays = [](unsigned cable, std::uint8_t key, std::uint8_t velocity) {
        return Through({0x90, key, velocity}, cable);
    };
    // A pick ends the notes the other keyboard left sounding: those are not what is looked at.
    const auto pick = [&](int index) {
        PickInput(index);
        TestMidi().TakeSent(1);
    };
    // Each keyboard plays both corrected keys, so a correction that leaked across would show. With
    // the -20 of Keys applied to Virtual 1, key 60 would give 32 instead of 42; with the +10 of
    // Virtual 1 applied to Keys, key 61 would give 37 instead of 32.
    const auto bothKeyboards = [&] {
        pick(2);
        // The correction comes before the curve: 84 - 20 is 64, halved to 32. In the other order
        // it would be 42 - 20, which is 22.
        EXPECT_EQ(plays(2, 60, 84), (std::vector<Bytes>{{0x90, 60, 32}})) << "Keys: 84 - 20, then the half curve";
        EXPECT_EQ(plays(2, 61, 64), (std::vector<Bytes>{{0x90, 61, 32}})) << "Keys: 61 as it comes";
        pick(0);
        // 64 + 10 is 74, and half of that is 37.
        EXPECT_EQ(plays(0, 61, 64), (std::vector<Bytes>{{0x90, 61, 37}})) << "Virtual 1: 64 + 10";
        EXPECT_EQ(plays(0, 60, 84), (std::vector<Bytes>{{0x90, 60, 42}})) << "Virtual 1: 60 as it comes";
    };
    Start();
    TestMidi().TakeSent(1);
    bothKeyboards();

    // The round above ended on Virtual 1. Keys has to be the wired keyboard before it is
    // unplugged, and it is also the one the restart further down has to bring back.
    pick(2);
    TestMidi().SetDevices({"Virtual 1", "Virtual 2"}, outputs);  // Keys unplugged
    // The test tells the wiring itself that the devices changed, so the result is there on the
    // next line without waiting for a timer.
    Form1->Wiring.DevicesChanged();
    EXPECT_EQ(Form1->Wiring.InputIndex(), -1) << "gone";
    TestMidi().SetDevices({"Virtual 1", "Virtual 2", "Keys"}, outputs);  // and plugged in again
    Form1->Wiring.DevicesChanged();
    // The input is opened again with no pick made, purely because a device with the wired name is
    // back in the list.
    ASSERT_EQ(Form1->MIDIInput1->State(), misOpen) << "wired again";
    TestMidi().TakeSent(1);
    EXPECT_EQ(plays(2, 60, 84), (std::vector<Bytes>{{0x90, 60, 32}})) << "Keys came back with its correction";

    // The first program is destroyed before another is started, so the wiring and the corrections
    // have to come back from the settings file.
    application.reset();
    TestMidi().TakeSent(1);
    Start();
    TestMidi().TakeSent(1);
    // Checked before any pick, since a pick would wire Keys itself and hide a start that had wired
    // something else.
    EXPECT_EQ(plays(2, 60, 84), (std::vector<Bytes>{{0x90, 60, 32}})) << "after a restart, Keys as it was wired";
    bothKeyboards();
}

// The filter takes its input from the sender by a checked cast, so a component of another type
// ends in an exception instead of being read as a MIDI input.
TEST_F(MainWindow, FilterRefusesASenderThatIsNotAnInput)
{
    StartWired();
    TComponent stranger(nullptr);
    EXPECT_THROW(Form1->MIDIInput1MidiInput(&stranger), EInvalidCast);
}

// One text typed into Bank and what must come of it. The text shown and the bytes sent are kept
// apart because a refused key changes the first before Enter is pressed.
struct TypedCase {
    const char* name;
    const char* typed;
    QString shown;             // what the field holds once typed: refused keys leave no trace
    std::vector<Bytes> sent;   // on Enter
    bool problem;              // nothing sent, and the field says why
};
class BankTyping : public MainWindow, public testing::WithParamInterface<TypedCase> {};

TEST_P(BankTyping, SendsOnceOnEnterOnlyWhatIsComplete)
{
    const TypedCase& c = GetParam();
    StartWired();
    // As a user types: into the shown window, at whatever widget has the focus.
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Bank->setFocus();
    // The field starts out with a value, which would otherwise stand beside the typed characters
    // and change the number.
    Form1->Bank->lineEdit()->clear();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, Form1->Bank) << "the keys land on the list itself";
    QTest::keyClicks(focused, c.typed);
    EXPECT_EQ(Form1->Bank->currentText(), c.shown);
    EXPECT_TRUE(TestMidi().TakeSent(1).empty()) << "nothing goes while the value is typed";
    QTest::keyClick(focused, Qt::Key_Return);
    // Leaving a field also sends a value that is still pending, so moving on to Prog would send
    // the bank a second time if Enter had not settled it.
    Form1->Prog->setFocus();  // leaving after Enter sends nothing more
    // A bank goes out as controller 0 followed by the program that stands in Prog, here 0, because
    // a synth takes up a new bank only with the next program change.
    EXPECT_EQ(TestMidi().TakeSent(1), c.sent);
    EXPECT_EQ(Form1->Bank->toolTip().contains("nothing was sent"), c.problem);
    EXPECT_EQ(ErrorsReported(), 0u) << "no message box, no error";
}

// A dollar sign marks a hexadecimal number: $10 is 16, $7F is the top value 127, and $80 is 128,
// one too many. Of 1000 the fourth digit is refused, so 100 goes out. Of "x y" only the blank gets
// in, which is no number, and Enter then sends nothing, as it does for an empty field.
INSTANTIATE_TEST_SUITE_P(Texts, BankTyping,
    testing::Values(TypedCase{"Twelve", "12", "12", {{0xB0, 0, 12}, {0xC0, 0}}, false},
        TypedCase{"Hex", "$10", "$10", {{0xB0, 0, 16}, {0xC0, 0}}, false},
        TypedCase{"HexTop", "$7F", "$7F", {{0xB0, 0, 127}, {0xC0, 0}}, false},
        TypedCase{"LeadingZeros", "007", "007", {{0xB0, 0, 7}, {0xC0, 0}}, false},
        TypedCase{"LeadingBlank", " 5", " 5", {{0xB0, 0, 5}, {0xC0, 0}}, false},
        TypedCase{"PlusSign", "+3", "+3", {{0xB0, 0, 3}, {0xC0, 0}}, false},
        TypedCase{"LoneDollar", "$", "$", {}, true},
        // The letter is refused as it is typed (with a hint), so the field holds 12, which goes.
        TypedCase{"TrailingLetterRefused", "12a", "12", {{0xB0, 0, 12}, {0xC0, 0}}, false},
        TypedCase{"Empty", "", "", {}, true},
        // Out of range: kept as typed and refused whole, never shortened into another number.
        TypedCase{"OneTwentyEightIsRefused", "128", "128", {}, true},
        TypedCase{"ThreeHundredIsRefused", "300", "300", {}, true},
        TypedCase{"HexAbove7FIsRefused", "$80", "$80", {}, true},
        TypedCase{"MinusOneIsRefused", "-1", "-1", {}, true},
        TypedCase{"FourDigitsStopAtThree", "1000", "100", {{0xB0, 0, 100}, {0xC0, 0}}, false},
        TypedCase{"Letters", "x y", " ", {}, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MainWindow, BankAndProgSendOnLeavingTheFieldOrOnAPick)
{
    StartWired();
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Prog->setFocus();
    Form1->Prog->lineEdit()->clear();
    QTest::keyClicks(QApplication::focusWidget(), "42");
    Form1->Bank->setFocus();
    // A program goes alone, with no bank message before it; only a change of Bank sends both.
    EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0xC0, 42}}));
    // Focus goes into Prog and out again without a key typed. What was sent before counts as
    // settled, so leaving does not repeat it.
    Form1->Prog->setFocus();
    Form1->Bank->setFocus();
    EXPECT_TRUE(TestMidi().TakeSent(1).empty()) << "an untouched field sends nothing on leaving";

    Form1->Bank->setCurrentIndex(3);
    emit Form1->Bank->activated(3);  // as a pick from the open list reports it
    // The program change carries 42, the value typed earlier, and not a reset to 0.
    EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0xB0, 0, 3}, {0xC0, 42}}));
}

TEST_F(MainWindow, AnIncompleteProgLetsBankGoAndSaysSoOnce)
{
    StartWired();
    // An empty Prog holds no number to send, and Enter on it sends nothing.
    Form1->Prog->lineEdit()->clear();
    QTest::keyClick(Form1->Prog, Qt::Key_Return);
    EXPECT_TRUE(TestMidi().TakeSent(1).empty());
    for (const char* typed : {"5", "6"}) {
        Form1->Bank->lineEdit()->clear();
        QTest::keyClicks(Form1->Bank, typed);
        QTest::keyClick(Form1->Bank, Qt::Key_Return);
        // The bank goes alone, with no program change after it, because Prog has no valid value.
        // The expected byte is the typed digit less '0', so "5" gives 5.
        EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0xB0, 0, static_cast<std::uint8_t>(*typed - '0')}}));
    }
    // The note on Prog names bank 6, the later of the two, so its text follows each send and does
    // not stay at the first.
    EXPECT_TRUE(Form1->Prog->toolTip().contains("Bank 6 was sent")) << "it says what went";
    EXPECT_FALSE(Form1->Prog->toolTip().contains("nothing was sent"));
    EXPECT_EQ(ErrorsReported(), 0u);
}

// A click into a field selects what it holds, so that what is typed replaces it.
TEST_F(MainWindow, AClickIntoBankTypesOverItsValue)
{
    StartWired();
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    ASSERT_EQ(Form1->Bank->currentText(), "0");
    QLineEdit* edit = Form1->Bank->lineEdit();
    // The click lands 4 pixels from the right edge, past the single 0. Without the selection the
    // cursor would stand after that 0 and the typed text would be added to it.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
    QCoreApplication::processEvents();  // the selection follows the click in the next turn of the loop
    QTest::keyClicks(QApplication::focusWidget(), "$10");
    EXPECT_EQ(Form1->Bank->currentText(), "$10");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0xB0, 0, 16}, {0xC0, 0}}));
}

TEST_F(MainWindow, AValueOutOfRangeFromElsewhereIsRefusedInTheField)
{
    // A text set without typing (a paste that bypassed the keys, say) is checked as well.
    StartWired();
    Form1->Bank->setEditText("200");
    // The handler is called directly because setting the text raises neither an Enter nor a loss
    // of focus.
    Form1->BankChange(Form1->Bank);
    EXPECT_TRUE(TestMidi().TakeSent(1).empty());
    EXPECT_TRUE(Form1->Bank->toolTip().contains("nothing was sent"));
    Form1->Bank->setEditText("100");
    Form1->BankChange(Form1->Bank);
    EXPECT_EQ(TestMidi().TakeSent(1), (std::vector<Bytes>{{0xB0, 0, 100}, {0xC0, 0}}));
    EXPECT_FALSE(Form1->Bank->toolTip().contains("nothing was sent")) << "the mark goes with a value sent";
}

TEST_F(MainWindow, ChoosingADeviceReopensBoth)
{
    StartWired();
    // The handle is kept for comparison, as only a close and a new open give the input another
    // one.
    const HMIDIIN before = Form1->MIDIInput1->MIDIHandle();
    Form1->cmbOutput->setCurrentIndex(0);
    // One handler serves both lists. It gets the output list as its sender, and yet the input is
    // reopened as well.
    Form1->cmbInputChange(Form1->cmbOutput);
    EXPECT_NE(Form1->MIDIInput1->MIDIHandle(), before);
    EXPECT_EQ(Form1->MidiOutput1->ProductName(), "Virtual 1");
    // Exactly one input and one output are open, so the earlier pair was closed and not left
    // behind.
    EXPECT_EQ(TestMidi().OpenPorts(), 2u);
}

TEST_F(MainWindow, LoadAndSaveNameTheCurveInUse)
{
    StartWired();
    std::string linear;
    for (int v = 0; v < 128; ++v)
        linear += std::to_string(v) + "\r\n";
    const std::string loaded = folder.write("linear.vel", linear);
    AnsweredLoad().AnswerWith([&] { return std::optional(loaded); });
    Form1->Load->trigger();
    EXPECT_EQ(CaptionShown(Form1).toStdString(), loaded);
    EXPECT_EQ(velfile, loaded);
    EXPECT_EQ(Vel[100], 100);

    const std::string saved = folder.file("saved.vel");
    AnsweredSave().AnswerWith([&] { return std::optional(saved); });
    Form1->Save1->trigger();
    EXPECT_EQ(CaptionShown(Form1).toStdString(), saved);
    EXPECT_EQ(velfile, saved) << "what was saved is what comes back";
    EXPECT_EQ(CurveShown(*Form1->StatusStrip), "curve: saved");
    EXPECT_EQ(TempFolder::read(saved), linear);
    Form1->BindCurve->trigger();
    EXPECT_NE(SavedSettings().find("curve1=" + saved), std::string::npos) << "the binding binds the saved file";

    AnsweredLoad().AnswerWith([] { return std::nullopt; });
    Form1->Load->trigger();
    EXPECT_EQ(CaptionShown(Form1).toStdString(), saved) << "cancelled";
    EXPECT_EQ(ErrorsReported(), 0u);
    EXPECT_TRUE(Form1->close());
    EXPECT_NE(SavedSettings().find("velfile=" + saved), std::string::npos) << "and the next start brings it back";
}

// An edit is plain to see: the caption gets its asterisk while the curve differs from its file.
TEST_F(MainWindow, AnEditMarksTheCaption)
{
    StartWired();
    const std::string half = velfile;
    EXPECT_EQ(CaptionShown(Form1).toStdString(), half);
    const auto edit = [](std::int16_t value) {
        QTimer::singleShot(0, [value] {
            Vel[100] = value;  // as a drawing would
            Form2->BitBtn1->click();
        });
        Form1->Velocity1->trigger();
    };
    edit(7);
    EXPECT_EQ(CaptionShown(Form1).toStdString(), half + "*");
    edit(50);
    EXPECT_EQ(CaptionShown(Form1).toStdString(), half) << "back as the file holds it";
}

// A MIDI thread held inside the MIDI system (a server that stopped answering) freezes nothing:
// the window goes on and its strip says so, and says so no more once the thread answers again.
TEST_F(MainWindow, AMidiSystemThatDoesNotAnswerIsSaidOnTheStrip)
{
    StartWired();
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        Application->MidiThread().Call([&] {
            held.store(true);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    const auto said = [] { return StripLabel(*Form1->StatusStrip, "system").endsWith("does not answer"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10'000));
    EXPECT_TRUE(QTest::qWaitFor(said, 10'000)) << StripLabel(*Form1->StatusStrip, "system").toStdString();
    release.store(true);
    holder.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !said(); }, 10'000)) << "answering again";
}

TEST_F(MainWindow, FailedLoadOrSaveChangesNothing)
{
    StartWired();
    const std::string previousFile = velfile;
    const QString caption = CaptionShown(Form1);
    const std::string bad = folder.write("bad.vel", "1\r\n");
    AnsweredLoad().AnswerWith([&] { return std::optional(bad); });
    Form1->Load->trigger();
    EXPECT_EQ(CaptionShown(Form1), caption) << "the curve in use did not change";
    EXPECT_EQ(velfile, previousFile);
    EXPECT_EQ(Vel[100], 50) << "a failed load leaves the curve whole";

    AnsweredSave().AnswerWith([&] { return std::optional(folder.file("no/such/folder.vel")); });
    Form1->Save1->trigger();
    EXPECT_EQ(CaptionShown(Form1), caption);
    EXPECT_EQ(ErrorsReported(), 2u);
}

TEST_F(MainWindow, SaveAddsTheExtensionAndTheDialogsStartBesideTheCurve)
{
    StartWired();
    const struct {
        std::string typed, written;
    } names[] = {{"mine", "mine.vel"}, {"mine.curve", "mine.curve"}, {"again.vel", "again.vel"}};
    for (const auto& name : names) {
        AnsweredSave().AnswerWith([&] { return std::optional(folder.file(name.typed)); });
        Form1->Save1->trigger();
        EXPECT_TRUE(std::filesystem::exists(folder.file(name.written))) << name.typed;
        EXPECT_EQ(CaptionShown(Form1).toStdString(), folder.file(name.written));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("mine")));
    AnsweredLoad().AnswerWith([] { return std::nullopt; });
    Form1->Load->trigger();
    EXPECT_EQ(std::filesystem::path(AnsweredLoad().StartFolder()), std::filesystem::path(folder.path()))
        << "the folder of the curve last saved";
    EXPECT_EQ(AnsweredLoad().ShippedFolder(), DataFolder());
}

// With a display, quitting on a changed curve asks first; the answer is given by a watcher.
class QuitQuestion : public MainWindow {
protected:
    // Closes the main window, answering the question with `answer` if one is asked.
    bool CloseAnswering(QMessageBox::StandardButton answer)
    {
        // Closing runs inside AnsweringBoxes, so that a question that blocks the close is answered
        // while it is open. The result is false when the question was cancelled.
        bool closed = false;
        asked = AnsweringBoxes(answer, [&] { closed = Form1->close(); });
        return closed;
    }
    bool asked = false;
};

TEST_F(QuitQuestion, UnchangedCurveQuitsWithoutAsking)
{
    StartWired();
    // Cancel would keep the window open if anything were asked, so a successful close shows by
    // itself that no question came.
    EXPECT_TRUE(CloseAnswering(QMessageBox::Cancel));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(application->Terminated());
}

TEST_F(QuitQuestion, ChangedCurveAsksAndCancelStays)
{
    StartWired();
    // Written straight into the table, with no call to mark it as edited. The quit check has to
    // find the change from the values themselves.
    Vel[64] = 1;
    EXPECT_FALSE(CloseAnswering(QMessageBox::Cancel));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(application->Terminated());
    // A cancelled quit must come before any port is closed, or the program would stay open but
    // silent.
    EXPECT_EQ(TestMidi().OpenPorts(), 2u) << "still playing";
    EXPECT_TRUE(CloseAnswering(QMessageBox::Discard));
    EXPECT_TRUE(application->Terminated());
}

TEST_F(QuitQuestion, SaveWritesTheCurveThenQuitsAndACancelledSaveStays)
{
    StartWired();
    Vel[64] = 1;
    // The question is answered with Save, but the file dialog it leads to is cancelled. Quitting
    // has to stop there, since going on would lose the edit.
    AnsweredSave().AnswerWith([] { return std::nullopt; });
    EXPECT_FALSE(CloseAnswering(QMessageBox::Save));
    EXPECT_FALSE(application->Terminated());
    // The name has no extension, so the save made while quitting follows the same rule as File >
    // Save and writes kept.vel.
    AnsweredSave().AnswerWith([&] { return std::optional(folder.file("kept")); });
    EXPECT_TRUE(CloseAnswering(QMessageBox::Save));
    EXPECT_EQ(TempFolder::read(folder.file("kept.vel")), FormatVelocityTable(Vel));
    EXPECT_TRUE(application->Terminated());
}

TEST_F(QuitQuestion, ASignalNeverAsks)
{
    StartWired();
    Vel[64] = 1;
    // Boxes are switched on so that a question could appear at all; with them off, its absence
    // would prove nothing. No one is set to answer here, since an ending signal must not wait for
    // a user.
    application->SetMessageBoxes(true);
    application->EndingSignalArrived();  // as the loop does once SIGTERM came
    EXPECT_TRUE(application->Terminated());
    application->SetMessageBoxes(false);
}

TEST(QtTranslation, QtsOwnDialogsSpeakJapaneseUnderAJapaneseLocale)
{
    // The object has a name so that it still lives when the text is looked up below.
    const TTranslations japanese(QLocale(QLocale::Japanese, QLocale::Japan));
    ASSERT_TRUE(japanese.Complete());
    // QPlatformTheme is one of Qt's own translation contexts, so the Japanese word comes from Qt's
    // catalogue and not from the program's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("キャンセル"))
        << "qt6-translations-l10n ships qtbase_ja";
}

TEST_F(MainWindow, WindowsOpenOnTheScreenWhateverTheirStoredPlace)
{
    StartWired();
    // One place lies far beyond the lower right of an ordinary screen, the other beyond the upper
    // left, so windows have to be brought back from both sides.
    for (const QPoint stored : {QPoint(10000, 10000), QPoint(-500, -500)}) {
        for (QWidget* window : std::initializer_list<QWidget*>{Form1, Form2}) {
            window->move(stored);
            // The place is put right as the window shows, which is why the move comes before. The
            // frame is compared, not the content, so the title bar has to be within reach too.
            window->show();
            const QRect available = window->screen()->availableGeometry();
            EXPECT_TRUE(available.contains(window->frameGeometry())) << window->objectName().toStdString();
            // Hidden again so that the next round's show is a fresh opening.
            window->hide();
        }
    }
}

TEST_F(MainWindow, ErrorFloodLeavesOneMessageBoxAndALiveProgram)
{
    // No output has this name, so the output stays closed and notes arriving at the input have
    // nowhere to go.
    StartWired("Synth", "nothing by this name");
    ASSERT_EQ(Form1->MidiOutput1->State(), mosClosed);
    application->SetMessageBoxes(true);
    Form1->show();

    int mostBoxesAtOnce = 0, boxesClosed = 0;
    // The timer goes on running inside a message box's own event loop, where it counts the visible
    // boxes and closes them as a user would.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                ++open;
                box->done(QMessageBox::Ok);
                ++boxesClosed;
            }
        mostBoxesAtOnce = std::max(mostBoxesAtOnce, open);
    });
    watcher.start();
    for (int i = 0; i < 1000; ++i) {
        // The velocity runs from 1 to 127 and starts over: i = 126 gives 127 and i = 127 gives 1.
        // It is never 0, which would make the message a note-off.
        const Bytes note{0x90, 60, static_cast<std::uint8_t>(1 + i % 127)};
        TestMidi().Inject(0, note);
    }
    // The wait has two conditions because the line about further errors is printed only after a
    // box was up while more came. The 20 seconds are an upper limit, and the wait ends as soon as
    // both hold.
    const bool counted = QTest::qWaitFor(
        [&] { return boxesClosed >= 1 && Printed().find("more errors came while the message was shown") != std::string::npos; },
        20'000);
    watcher.stop();

    EXPECT_EQ(mostBoxesAtOnce, 1);
    EXPECT_GE(boxesClosed, 1);
    EXPECT_LE(boxesClosed, 4) << "what came while a box was open is counted, not shown in one box after another";
    EXPECT_TRUE(counted) << "errors while the box was open were counted, not shown (" << boxesClosed << " boxes closed):\n" << Printed();
    // Still alive: an output chosen now passes notes again.
    application->SetMessageBoxes(false);
    // Index 1 is Virtual 2. Choosing it rewires the ports as a user would to get out of the
    // trouble, with no restart.
    Form1->cmbOutput->setCurrentIndex(1);
    Form1->cmbInputChange(Form1->cmbOutput);
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 50}}));
}

TEST_F(MainWindow, HelpThatCannotBeOpenedSaysWhereItIs)
{
    Start();
    // The path leads to no file, so opening must fail. The message then has to name the page, so
    // that the user can open it by hand.
    application->HelpFile = folder.file("no-such-help.html");
    Form1->Help2->trigger();
    EXPECT_NE(Printed().find("The help could not be opened in a web browser. It is the page " + application->HelpFile),
              std::string::npos)
        << Printed();
    // It is told as a notice and does not add to the count of errors.
    EXPECT_EQ(ErrorsReported(), 0u);
}

TEST_F(MainWindow, AboutBoxShowsTheDesignedTexts)
{
    Start();
    EXPECT_EQ(AboutBox->windowTitle(), "Version information");
    EXPECT_EQ(AboutBox->ProductName->text(), "MIDI Keyshaper");
    EXPECT_EQ(AboutBox->Version->text(), "Version 0.2");
    EXPECT_EQ(AboutBox->size(), QSize(281, 377));
    const QImage picture = AboutBox->ProgramIcon->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(205, 250));
    EXPECT_TRUE(AboutBox->Notice->text().contains(MidiBackendName())) << "the MIDI system in use is shown";
    EXPECT_TRUE(AboutBox->Notice->toolTip().contains("GNU General Public License, version 3 or later"));
    // The About box is modal, so its OK click is queued before the action that opens it and
    // happens inside the box's loop. Without it the trigger would not return.
    QTimer::singleShot(0, [] { AboutBox->OKButton->click(); });
    Form1->Version1->trigger();
    EXPECT_EQ(AboutBox->result(), QDialog::Accepted);
}

// The strip under the designed window: ports, lights on traffic, losses, and an absent port.
TEST_F(MainWindow, StatusStripShowsThePortsTrafficAndLosses)
{
    StartWired("Synth");
    TStatusStrip& strip = *Form1->StatusStrip;
    EXPECT_EQ(strip.InputText(), "in: Virtual 1");
    EXPECT_EQ(strip.OutputText(), "out: Virtual 2");
    EXPECT_EQ(strip.LostText(), "lost: 0");
    Form1->show();
    Process();
    // The strip is an addition below the designed controls, and the window has to grow for it
    // instead of taking the height from them.
    EXPECT_GE(Form1->centralWidget()->height(), Form1->pnlColumnHeading->height()) << "the designed controls keep their room";
    EXPECT_FALSE(Lit(strip, "inputLight"));

    Through({0x90, 60, 100});
    EXPECT_TRUE(Lit(strip, "inputLight"));
    EXPECT_TRUE(Lit(strip, "outputLight"));
    // The light goes out by a timer, so it is waited for, with 2 seconds as the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Lit(strip, "inputLight"); }, 2000)) << "the light goes out again";

    // More than the 500-entry buffer at once, with nothing drained in between: the MIDI thread is
    // held in a piece of work until all of them came.
    std::atomic<bool> released{false};
    std::atomic<bool> holding{false};
    // Another thread hands the work over, which leaves this one free to inject the notes and then
    // to release the MIDI thread.
    std::thread holder([&] {
        application->MidiThread().Call([&] {
            holding.store(true);
            while (!released.load())
                std::this_thread::yield();
        });
    });
    // Notes injected before the MIDI thread is held could be drained as they come, and the number
    // lost would no longer be certain.
    while (!holding.load())
        std::this_thread::yield();
    // 600 notes meet room for 500, so exactly 100 are lost.
    for (int i = 0; i < 600; ++i)
        TestMidi().Inject(0, Bytes{0x90, 60, 100});
    // Released before the join, since the holder cannot end while the MIDI thread still waits for
    // this flag.
    released.store(true);
    holder.join();
    Process();
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.LostText() == "lost: 100"; }, 2000)) << strip.LostText().toStdString();
    EXPECT_NE(Printed().find("lost: 100"), std::string::npos) << "with boxes off the same facts are printed, once per change";

    // The late cycles the server counts, beside the losses: where notes went that Keyshaper never saw.
    EXPECT_EQ(strip.LateText(), "late cycles: 0");
    const auto* late = strip.findChild<QLabel*>("late");
    ASSERT_NE(late, nullptr);
    // The label exists from the start and is only hidden, so that the strip shows no needless
    // count of zero.
    EXPECT_FALSE(late->isVisible()) << "no count of late cycles while there were none";
    TestMidi().SetLateCycles(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.LateText() == "late cycles: 3"; }, 5000)) << strip.LateText().toStdString();
    EXPECT_TRUE(late->isVisible());
    EXPECT_TRUE(late->toolTip().contains("the MIDI server reported late"));
    EXPECT_NE(Printed().find("lost: 100 · late cycles: 3"), std::string::npos);
    TestMidi().SetLateCycles(0);
}

TEST_F(MainWindow, StatusStripTellsAnAbsentPort)
{
    // The second argument names an output that is not among the devices. The strip keeps the
    // wanted name and marks it absent, so the user sees what is being waited for.
    StartWired("Synth", "Synth:in");
    EXPECT_EQ(Form1->StatusStrip->OutputText(), "out: Synth:in (absent)");
    EXPECT_NE(Printed().find("out: Synth:in (absent)"), std::string::npos) << Printed();
}

// Under a dark theme every label's text still stands out from what it is drawn on.
TEST_F(MainWindow, DarkThemeLeavesEveryLabelReadable)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    // The palette belongs to the whole application and not to this test, so the old one is kept
    // and put back at the end.
    const QPalette before = QApplication::palette();
    // Set before the start, so that the windows are built under the dark palette as they would be
    // on a dark desktop.
    QApplication::setPalette(dark);
    StartWired();
    for (QLabel* label : std::initializer_list<QLabel*>{Form1->Label1, Form1->Label2, Form1->Label3, Form1->Label4, AboutBox->ProductName,
                          AboutBox->Version, AboutBox->Notice}) {
        const QColor text = label->palette().color(QPalette::WindowText);
        // A label is drawn on the nearest ancestor that fills its own background, so the walk goes
        // up to that one, or to the top window if none does.
        const QWidget* ground = label->parentWidget();
        while (ground && !ground->autoFillBackground() && ground->parentWidget())
            ground = ground->parentWidget();
        const QColor back = ground->palette().color(QPalette::Window);
        // Lightness runs from 0 to 255. The palette's own text gives 230 - 30 = 200 and passes,
        // while a label left with black text would give only 30.
        EXPECT_GT(std::abs(text.lightness() - back.lightness()), 100) << label->objectName().toStdString();
    }
    QApplication::setPalette(before);
}

} // namespace

namespace {

// An edited curve is never replaced unasked: a user's action asks as quitting does, and a
// keyboard that comes back by itself leaves its curve waiting in the strip.
class EditedCurve : public KeyboardCurve {
protected:
    // Runs a user's action with an answer ready for the question it may raise, and keeps whether
    // one was raised. The flag is set anew by each call.
    void Answering(QMessageBox::StandardButton answer, const std::function<void()>& action)
    {
        asked = AnsweringBoxes(answer, action);
    }
    bool asked = false;
};

// A way for a user to replace the curve in use. It gets the fixture, for its helpers, and the path
// of the quarter curve that is to take over.
struct ReplacingCase {
    const char* name;
    std::function<void(EditedCurve&, const std::string& other)> replace;
    unsigned playedOn = 0;  // the input cable wired afterwards
};

class ReplacingAnEdit : public EditedCurve, public testing::WithParamInterface<ReplacingCase> {};

TEST_P(ReplacingAnEdit, AsksAndCancelKeepsTheEdit)
{
    StartWired();  // Virtual 1 plays through the half curve
    const std::string half = velfile, quarter = Quarter();
    // Virtual 2 is bound to the quarter curve, Virtual 1 to nothing.
    PickInput(1);
    AnsweredLoad().AnswerWith([&] { return std::optional(quarter); });
    Form1->Load->trigger();
    Form1->BindCurve->trigger();
    PickInput(0);
    // Virtual 1 has no binding, so picking it left the quarter curve in use. The half curve has to
    // be loaded again for the edit to be made on it.
    AnsweredLoad().AnswerWith([&] { return std::optional(half); });
    Form1->Load->trigger();
    ASSERT_EQ(velfile, half);

    Vel[100] = 7;  // an edit, not saved
    // The same action runs twice, first cancelled and then let through, so each case has to be one
    // that can be repeated.
    Answering(QMessageBox::Cancel, [&] { GetParam().replace(*this, quarter); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(Vel[100], 7) << "the edit is kept";
    EXPECT_EQ(velfile, half);
    EXPECT_TRUE(CurveShown(*Form1->StatusStrip).startsWith("curve: half (edited)")) << CurveShown(*Form1->StatusStrip).toStdString();

    Answering(QMessageBox::Discard, [&] { GetParam().replace(*this, quarter); });
    EXPECT_TRUE(asked);
    // Only the file's name is compared, because the menu case loads a copy from the user's folder
    // and not the file written by the test.
    EXPECT_EQ(std::filesystem::path(velfile).filename(), "quarter.vel");
    EXPECT_EQ(Vel[100], 25);
    // The keyboard pick leaves Virtual 2 wired, so its note has to come in on cable 1; the other
    // cases stay on cable 0.
    EXPECT_EQ(Through({0x90, 60, 100}, GetParam().playedOn), (std::vector<Bytes>{{0x90, 60, 25}})) << "the new curve plays";
}

const ReplacingCase replacings[] = {
    {"FileLoad",
     [](EditedCurve&, const std::string& other) {
         // The path is copied into the answer, which stays set after this lambda has returned.
         Answered(Form1->dlgload, TVelocityFileDialog::Kind::Open, Form1).AnswerWith([=] { return std::optional(other); });
         Form1->Load->trigger();
     }},
    {"CurvesMenu",
     [](EditedCurve&, const std::string& other) {
         // The user's own folder holds the other curve; the menu lists it as it opens.
         std::filesystem::create_directories(UserCurveFolder());
         const std::string own = UserCurveFolder() + "/quarter.vel";
         // Overwriting is needed because the action runs twice, and the second copy would
         // otherwise fail on the file left by the first.
         std::filesystem::copy_file(other, own, std::filesystem::copy_options::overwrite_existing);
         // Opening the menu is what fills it, so it is shown and hidden at once before its items
         // are looked through.
         Form1->Curves->popup(Form1->geometry().center());
         Form1->Curves->hide();
         // The item is found by its tooltip, which holds the whole path, so a curve of the same
         // name from another folder cannot be taken for it.
         for (QAction* item : Form1->Curves->actions())
             if (item->toolTip().toStdString() == own)
                 item->trigger();
     }},
    {"KeyboardPick", [](EditedCurve& test, const std::string&) { test.PickInput(1); }, 1},
};

INSTANTIATE_TEST_SUITE_P(Actions, ReplacingAnEdit, testing::ValuesIn(replacings),
                         [](const testing::TestParamInfo<ReplacingCase>& c) { return std::string(c.param.name); });

TEST_F(EditedCurve, AKeyboardThatComesBackLeavesItsCurveWaiting)
{
    const std::string quarter = Quarter();
    // Keys is the wired keyboard but is not plugged in at the start, so its curve is not loaded
    // and the half curve from velfile is the one edited.
    Settings("[midiport]\nmidiIn=Keys\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() +
             "\n[keyboards]\ncount=1\nkeyboard1=Keys\ncurve1=" + quarter + "\n");
    Start();
    Vel[100] = 7;  // edited while the keyboard is unplugged
    TestMidi().SetDevices({"Virtual 1", "Virtual 2", "Keys"}, {"Virtual 1", "Virtual 2"});
    Form1->Wiring.Look();  // the once-a-second look finds it back, with no one acting
    ASSERT_EQ(Form1->MIDIInput1->State(), misOpen) << "wired again";
    EXPECT_EQ(Vel[100], 7) << "the edit plays on";
    EXPECT_TRUE(CurveShown(*Form1->StatusStrip).contains("this keyboard's quarter waits")) << CurveShown(*Form1->StatusStrip).toStdString();
    ASSERT_TRUE(Form1->TakeWaitingCurve->isVisible());
    // Finds the strip's button through the action it carries, and gives null if there is none. The
    // cast on the last return is needed because both returns must have the same type for the
    // lambda's type to be deduced.
    const auto buttonOf = [](const QAction* action) {
        for (const QToolButton* button : Form1->StatusStrip->findChildren<QToolButton*>())
            if (button->defaultAction() == action)
                return button;
        return static_cast<const QToolButton*>(nullptr);
    };
    ASSERT_NE(buttonOf(Form1->TakeWaitingCurve), nullptr);
    // isHidden asks about the button itself. isVisible would also depend on the main window being
    // shown, which this test does not do.
    EXPECT_FALSE(buttonOf(Form1->TakeWaitingCurve)->isHidden()) << "the strip offers the curve";

    // Taking the waiting curve replaces an unsaved edit, so it asks as a load does. Discard lets
    // the quarter curve in.
    Answering(QMessageBox::Discard, [] { Form1->TakeWaitingCurve->trigger(); });  // one click takes it
    EXPECT_TRUE(asked);
    EXPECT_EQ(velfile, quarter);
    EXPECT_EQ(CurveShown(*Form1->StatusStrip), "curve: quarter (this keyboard's)");
    EXPECT_FALSE(Form1->TakeWaitingCurve->isVisible());
    EXPECT_TRUE(buttonOf(Form1->TakeWaitingCurve)->isHidden()) << "and takes no room once taken";
}

} // namespace

namespace {

// Long words in the strip (a long curve file's name, long port names) never widen the window:
// they are cut, and shown whole in a tooltip.
TEST_F(MainWindow, TheStripNeverWidensTheWindow)
{
    StartWired();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    // Measured while the strip holds short words, so that any widening by the long name shows as a
    // difference.
    const int width = Form1->frameGeometry().width();
    // The new file has the same values as the curve in use; only the length of its name, 150
    // letters and the extension, is put to the test.
    const std::string longName = folder.write(std::string(150, 'l') + ".vel", TempFolder::read(velfile));
    AnsweredLoad().AnswerWith([&] { return std::optional(longName); });
    Form1->Load->trigger();
    Form1->BindCurve->trigger();  // tells the whole path in the strip
    Process();
    EXPECT_EQ(Form1->frameGeometry().width(), width);
    const QRect screen = Form1->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(Form1->frameGeometry())) << "the window stays on the screen";
    auto* told = Form1->StatusStrip->findChild<QLabel*>("told");
    ASSERT_NE(told, nullptr);
    // repaint draws the label at once, without waiting for the event loop, so the tooltip is read
    // after the label has been drawn with its new text.
    told->repaint();
    EXPECT_TRUE(told->toolTip().contains(QString::fromStdString(longName))) << "shown whole in the tooltip";
}

} // namespace

namespace {

// A newcomer's first minute: the strip says what to do first, and the touch window is one
// click away from the main window.
TEST_F(MainWindow, AFirstStartSaysWhatToDoFirst)
{
    Start();  // no settings at all
    EXPECT_EQ(ToldShown(*Form1->StatusStrip), "First pick your keyboard in In, then your synth in out")
        << "named as the labels name the lists";
    // Picked: the hint has done its work and goes, tooltip and all.
    for (QComboBox* list : {Form1->cmbInput, Form1->cmbOutput}) {
        list->setCurrentIndex(list == Form1->cmbInput ? 0 : 1);
        emit list->activated(list->currentIndex());
    }
    EXPECT_EQ(Form1->StatusStrip->Told(), "");
}

TEST_F(MainWindow, TouchAndShapesOpensTheEditorWithTheTouchWindow)
{
    StartWired();
    bool touchShown = false;
    QTimer watcher;
    // The editor opened below is modal, so the check runs from a timer inside its loop. It waits
    // until editor and touch window are both visible and then closes the editor, which lets the
    // trigger return.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Touch is tested for null first, since the timer may fire before the touch window has
        // been made.
        if (Form2->isVisible() && Form2->Touch && Form2->Touch->isVisible()) {
            touchShown = true;
            Form2->reject();
        }
    });
    watcher.start(10);
    // Form2 is given as the timer's context, so the call is dropped if the window is destroyed
    // before the 5 seconds are over.
    QTimer::singleShot(5000, Form2, [] { Form2->reject(); });  // never left open by a failure
    Form1->TouchAndShapes->trigger();
    watcher.stop();
    EXPECT_TRUE(touchShown);
}

} // namespace

namespace {

// A 14-bit prefix still waiting when the program ends leaves unchanged before the output closes,
// as one that no note-on follows does; it is never dropped.
TEST_F(MainWindow, AWaitingPrefixLeavesBeforeTheOutputCloses)
{
    StartWired();
    // Controller 88 carries the fine part of the velocity of the note-on that follows it, so the
    // filter holds it back until it knows that note.
    EXPECT_EQ(Through({0xB7, 88, 85}), std::vector<Bytes>{}) << "it waits for its note-on";
    EXPECT_TRUE(Form1->close());
    const std::vector<Bytes> sent = TestMidi().TakeSent(1);
    // The prefix is searched for among all that was sent, since closing may send other messages as
    // well and their order is not the point here.
    EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0xB7, 88, 85}), sent.end());
}

// Saving is keeping: whatever the wired keyboard was bound to (nothing, a shipped curve, another
// curve of the user's), the saved curve is the one that plays after a restart.
TEST_F(KeyboardCurve, ASavedCurvePlaysAgainAfterARestartWhateverWasBound)
{
    const std::string quarter = Quarter();
    const std::string mine = folder.file("mine.vel");
    const struct {
        const char* name;
        std::string binding;  // the [keyboards] section, empty: none
    } cases[] = {
        {"nothing bound", ""},
        {"a shipped curve bound", "[keyboards]\ncount=1\nkeyboard1=Virtual 1\ncurve1=sx-p20.vel\n"},
        {"another curve of the user's bound", "[keyboards]\ncount=1\nkeyboard1=Virtual 1\ncurve1=" + quarter + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(mine);
        Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() + "\n" +
                 c.binding);
        Start();
        TestMidi().TakeSent(1);
        for (int v = 0; v < 128; ++v)
            Vel[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(std::min(127, v + 54));  // 40 → 94
        AnsweredSave().AnswerWith([&] { return std::optional(mine); });
        Form1->Save1->trigger();
        EXPECT_TRUE(Form1->close());
        application.reset();
        TestMidi().TakeSent(1);
        Start();
        TestMidi().TakeSent(1);
        EXPECT_EQ(velfile, mine) << SavedSettings();
        EXPECT_EQ(Through({0x90, 69, 40}), (std::vector<Bytes>{{0x90, 69, 94}})) << SavedSettings();
        if (!c.binding.empty()) {
            EXPECT_NE(SavedSettings().find("curve1=" + mine), std::string::npos) << SavedSettings();
            EXPECT_EQ(CurveShown(*Form1->StatusStrip), "curve: mine (this keyboard's)");
        }
        EXPECT_TRUE(Form1->close());
        application.reset();
        TestMidi().TakeSent(1);
    }
}

// Settings that could not be read never lose what they hold: a binding refused while reading
// keeps its lines byte for byte, and so does every other binding, whatever is bound, evened out
// or forgotten afterwards; settings whose other sections fail to read still bring the bindings.
TEST_F(KeyboardCurve, BindingsNotReadAreNeverWrittenOver)
{
    const std::string quarter = Quarter();
    const std::string longName(20000, 'k');
    const std::string refused = "keyboard1=" + longName + "\ncurve1=" + quarter + "\n";
    const std::string other = "keyboard3=Keys\ncurve3=" + quarter + "\nkeys3=60:-20\n";
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"bind", [] { Form1->BindCurve->trigger(); }},
        {"even out", [] { Form1->EvenOutKeys(TKeyCorrection{}); }},
        {"forget", [] {
             Form1->BindCurve->trigger();
             Form1->ForgetCurve->trigger();
         }},
    };
    for (const std::string& midiport : {std::string("midiIn=Virtual 1"), "midiIn=Virtual 1\nmidiOut=" + longName}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (midiport.size() > 100 ? ", [midiport] unreadable" : ""));
            Settings("[midiport]\n" + midiport + "\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() +
                     "\n[keyboards]\ncount=3\n" + refused + "keyboard2=Virtual 2\ncurve2=" + quarter + "\n" + other);
            Start();
            PickInput(0);  // Virtual 1, the keyboard in use
            c.change();
            const std::string saved = SavedSettings();
            EXPECT_NE(saved.find(refused), std::string::npos) << "the refused binding as it was";
            EXPECT_NE(saved.find(other), std::string::npos) << saved.substr(saved.find("[keyboards]"));
            EXPECT_NE(saved.find("keyboard2=Virtual 2\ncurve2=" + quarter), std::string::npos)
                << saved.substr(saved.find("[keyboards]"));
            application.reset();
            TestMidi().TakeSent(1);
        }
    }
}

// One binding that cannot be read (a keyboard's name longer than a key may be) is refused alone:
// the others still bring their curves.
TEST_F(KeyboardCurve, AnUnreadableBindingIsRefusedAloneAndTheOthersHold)
{
    const std::string quarter = Quarter();
    // The count covers both bindings and the bad one comes first, so a reader that gave up at the
    // first failure would never reach the binding of Virtual 1.
    Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() +
             "\n[keyboards]\ncount=2\nkeyboard1=" + std::string(20000, 'k') + "\ncurve1=" + quarter +
             "\nkeyboard2=Virtual 1\ncurve2=" + quarter + "\n");
    Start();
    // The general velfile names the half curve, so the quarter curve can have come only through
    // the second binding.
    EXPECT_EQ(velfile, quarter) << "the second binding holds";
    EXPECT_EQ(ErrorsReported(), 1u) << "the first is told";
    EXPECT_NE(Printed().find("keyboard1 in [keyboards] is 20000 characters long"), std::string::npos) << Printed();
}

// A key correction that cannot be read refuses its keyboard's binding with the keyboard and the
// reason, leaves its lines in the file as they are, and the other bindings hold.
TEST_F(KeyboardCurve, AnUnreadableKeyCorrectionIsToldAndKeptAsItIs)
{
    const std::string quarter = Quarter();
    const std::string bad = "keyboard1=Keys\ncurve1=" + quarter + "\nkeys1=64:-20 garbage\n";
    Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + HalfCurve() +
             "\n[keyboards]\ncount=2\n" + bad + "keyboard2=Virtual 1\ncurve2=" + quarter + "\n");
    Start();
    EXPECT_EQ(velfile, quarter) << "the second binding holds";
    EXPECT_EQ(ErrorsReported(), 1u);
    EXPECT_NE(Printed().find("The key correction of Keys in Kshape.ini (keys1) cannot be read: 'garbage' is not a key and "
                             "its steps (key:steps)"),
              std::string::npos)
        << Printed();
    Form1->BindCurve->trigger();
    EXPECT_NE(SavedSettings().find(bad), std::string::npos) << SavedSettings();
}

// A keyboard's binding brings its release and pressure curves as it brings its note-on curve; a
// binding made carries those in use.
TEST_F(KeyboardCurve, AKeyboardBringsItsReleaseAndPressureCurves)
{
    const std::string quarter = Quarter(), half = HalfCurve();
    std::string doubled;
    for (int v = 0; v < 128; ++v)
        doubled += std::to_string(std::min(127, v * 2 + 1)) + "\r\n";
    const std::string pressure = folder.write("doubled.vel", doubled);
    Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + quarter +
             "\n[keyboards]\ncount=1\nkeyboard1=Virtual 1\ncurve1=" + quarter + "\nrelease1=" + half +
             "\npressure1=" + pressure + "\n");
    Start();
    EXPECT_EQ(Through({0x80, 60, 64}), (std::vector<Bytes>{{0x80, 60, 32}}));
    EXPECT_EQ(Through({0xD0, 10}), (std::vector<Bytes>{{0xD0, 21}}));
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 25}}));
    EXPECT_EQ(releasefile, half);
    // Bound to another keyboard, the curves in use go with the binding.
    PickInput(1);
    Form1->BindCurve->trigger();
    const std::string saved = SavedSettings();
    EXPECT_NE(saved.find("release2=" + half), std::string::npos) << saved;
    EXPECT_NE(saved.find("pressure2=" + pressure), std::string::npos) << saved;
}

// The release and pressure curves have their own Load and Save: saving one writes its file alone,
// and a restart brings all three back.
TEST_F(KeyboardCurve, ReleaseAndPressureAreLoadedAndSavedAsFilesOfTheirOwn)
{
    const std::string quarter = Quarter(), half = HalfCurve();
    Settings("[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Synth\nvelfile=" + quarter + "\n");
    Start();
    TestMidi().TakeSent(1);
    AnsweredLoad().AnswerWith([&] { return std::optional(half); });
    Form1->LoadRelease->trigger();
    EXPECT_EQ(releasefile, half);
    EXPECT_EQ(Through({0x80, 60, 64}), (std::vector<Bytes>{{0x80, 60, 32}}));
    for (int v = 0; v < 128; ++v)
        PressureVel[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(std::min(127, v + 10));
    const std::string pressure = folder.file("pressure.vel");
    AnsweredSave().AnswerWith([&] { return std::optional(pressure); });
    const std::string curveBefore = TempFolder::read(quarter), releaseBefore = TempFolder::read(half);
    Form1->SavePressure->trigger();
    EXPECT_EQ(pressurefile, pressure);
    EXPECT_NE(TempFolder::read(pressure).find("\r\n20\r\n"), std::string::npos) << "entry 10 as 20";
    EXPECT_EQ(TempFolder::read(quarter), curveBefore) << "only the pressure curve's file is written";
    EXPECT_EQ(TempFolder::read(half), releaseBefore);
    EXPECT_TRUE(Form1->close());
    application.reset();
    TestMidi().TakeSent(1);
    for (TSharedVelocityTable* curve : {&ReleaseVel, &PressureVel})
        std::iota(curve->begin(), curve->end(), std::int16_t{0});  // as a new process finds them
    Start();
    TestMidi().TakeSent(1);
    EXPECT_EQ(velfile, quarter);
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 25}}));
    EXPECT_EQ(Through({0x80, 60, 64}), (std::vector<Bytes>{{0x80, 60, 32}}));
    EXPECT_EQ(Through({0xD0, 50}), (std::vector<Bytes>{{0xD0, 60}}));
}

} // namespace
