/*
 * Drives the velocity curve editor, Form2, with synthetic mouse, key, clipboard and file-dialog
 * input, then checks the shared tables Vel, ReleaseVel and PressureVel, the readout text and the
 * painted pixels. Some tests send events straight to the form, while those about closing, undo,
 * curve choice or import open it through Form1->Velocity1. That trigger returns only once the
 * editor has closed, so the steps to run inside it are queued first with a zero-delay timer and
 * the lasting result is checked afterwards. A stroke is a press, one or more moves and a release,
 * and the moves are what write values.
 */
#include "ProgramFixture.h"

#include "app/windows/CurveInterchangeActions.h"
#include "velocity/CurveInterchange.h"

#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Fixture for a started program whose note-on curve is the identity: entry i holds i. An untouched
// column is therefore recognised by its own index, as in Vel[10] == 10, and anything else there
// was drawn.
class VelocityEditor : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Start();
        // Filled after Start, so the ramp is what a test sees whatever startup put in Vel. Only
        // Vel is written here; tests that expect ReleaseVel[20] == 20 or PressureVel[30] == 30
        // rely on the state startup leaves.
        for (std::size_t i = 0; i < Vel.size(); ++i)
            Vel[i] = static_cast<std::int16_t>(i);
    }

    // Sends directly to the paint box, so positions outside it, such as x = 300 or y = -40, still
    // arrive there. Delivery is synchronous, so the table can be checked on the next line. The
    // last two arguments differ: button is the one that changed, held is the set still down after
    // the event.
    static void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, Form2->PaintBox1->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(Form2->PaintBox1, &event);
    }
    static void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, at, b, b); }
    // A move has no changed button, so only the held set tells a drag from a hover; pass
    // Qt::NoButton to hover.
    static void Move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) { Mouse(QEvent::MouseMove, at, Qt::NoButton, held); }
    static void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }
    static QString Readout() { return Form2->Edit1->text(); }
};

TEST_F(VelocityEditor, LayoutAsDesigned)
{
    EXPECT_EQ(Form2->windowTitle(), " Velocity Edit");
    EXPECT_EQ(Form2->PaintBox1->geometry(), QRect(40, 8, 128, 128));
    // The frame is one pixel larger than the paint box on every side: it starts at 39,7 against
    // 40,8 and measures 130 against 128.
    EXPECT_EQ(Form2->Shape1->geometry(), QRect(39, 7, 130, 130));
    EXPECT_EQ(Form2->PaintBox1->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(Form2->Edit1->text(), "In: 0 > Out:0");
    EXPECT_TRUE(Form2->BitBtn1->isDefault()) << "Enter is Ok";
}

TEST_F(VelocityEditor, DrawingWritesTheRowAtTheClampedColumn)
{
    Press({10, 20});
    EXPECT_EQ(Vel[10], 10) << "a press alone changes nothing";
    // Rows count down from the top while values count up, so the value is 127 minus y: row 20
    // gives 107 and row 27 gives 100.
    Move({10, 20});
    EXPECT_EQ(Vel[10], 107);
    EXPECT_EQ(Readout(), "In:10 > Out:107");
    Move({64, 27});
    EXPECT_EQ(Readout(), "In:64 > Out:100");
    Move({300, 50});
    EXPECT_EQ(Vel[127], 77) << "past the right edge writes entry 127";
    EXPECT_EQ(Readout(), "In:127 > Out:77");
    Move({5, -40});
    EXPECT_EQ(Vel[5], 127) << "past the top writes 127";
    Move({6, 400});
    EXPECT_EQ(Vel[6], 0) << "past the bottom writes 0";
    Release({6, 400});
    // Copied after the release, because the moves above have also written the columns between
    // their positions.
    const TVelocityTable before = Vel;
    Move({7, 0}, Qt::NoButton);
    EXPECT_EQ(Vel, before) << "moving without a button only updates the readout";
    // With no button down the readout shows the value under the pointer, 127 for row 0, and not
    // what the table holds for column 7.
    EXPECT_EQ(Readout(), "In:7 > Out:127");
}

// The mouse reports a quick stroke every few pixels: the columns between get the straight line,
// whichever way the stroke goes, so no comb of old values is left between the reported ones.
TEST_F(VelocityEditor, QuickStrokeFillsEveryColumnBetweenReportedPositions)
{
    // A flat 64 makes skipped columns stand out; with the identity ramp this diagonal stroke would
    // write the values already there.
    Vel.fill(64);
    // The press writes nothing but fixes where the first line starts. The move to column 4 then
    // fills columns 0 to 4, which is why entry 0 is expected to be 0 and not 64.
    Press({0, 127});  // value 0 at column 0
    for (int x = 4; x <= 120; x += 4)
        Move({x, 127 - x});  // value x at column x
    for (int x = 0; x <= 120; ++x)
        EXPECT_EQ(Vel[static_cast<std::size_t>(x)], x) << "column " << x;
    EXPECT_EQ(Vel[121], 64) << "beyond the stroke nothing changed";
    // The line falls by 80 over 20 columns, so 4 per column: column 110 gets 40 + 10 * 4 = 80.
    // Values from the rightward pass are overwritten.
    Move({100, 127 - 40});  // back to the left: 120 down to 100, from 120 to 40
    for (int x = 100; x <= 120; ++x)
        EXPECT_EQ(Vel[static_cast<std::size_t>(x)], 40 + (x - 100) * 4) << "column " << x;
    Release({100, 87});
    Press({10, 127});
    Move({10, 127});
    EXPECT_EQ(Vel[9], 9) << "a new stroke starts where its button went down, not where the last one ended";
}

TEST_F(VelocityEditor, CornersReadAsTheirValues)
{
    Move({0, 0}, Qt::NoButton);
    EXPECT_EQ(Readout(), "In:0 > Out:127");
    Move({127, 127}, Qt::NoButton);
    EXPECT_EQ(Readout(), "In:127 > Out:0");
}

TEST_F(VelocityEditor, ReleasingAnyButtonAnywhereEndsDrawing)
{
    Press({10, 10}, Qt::RightButton);
    Release({500, 500}, Qt::RightButton);
    Move({20, 20}, Qt::NoButton);
    // Row 20 stands for 107, so an entry that still reads 20 shows the move wrote nothing.
    EXPECT_EQ(Vel[20], 20);
    EXPECT_EQ(drawing, 0);
}

TEST_F(VelocityEditor, TheCurveIsDrawnOverTheWhiteArea)
{
    Press({50, 27});
    Move({50, 27});  // entry 50 becomes 100
    Release({50, 27});
    // The whole form is grabbed, so paint box coordinates need its position added, and the frame
    // just outside it can be sampled at x = -1.
    const QImage image = Form2->grab().toImage();
    const QPoint origin = Form2->PaintBox1->pos();
    auto black = [&](int x, int v) { return image.pixelColor(origin + QPoint(x, 127 - v)) == Qt::black; };
    EXPECT_TRUE(black(0, 0));
    EXPECT_TRUE(black(100, 100));
    EXPECT_TRUE(black(50, 100)) << "the drawn entry";
    // Row 10 at column 100 stands for value 117, well above the curve's 100 there, so it shows
    // background.
    EXPECT_EQ(image.pixelColor(origin + QPoint(100, 10)), Qt::white) << "white beneath";
    EXPECT_EQ(image.pixelColor(origin + QPoint(-1, 0)), Qt::black) << "the frame";
}

TEST_F(VelocityEditor, CancelRestoresTheCurveButNotTheMode)
{
    // Queued before the trigger below, so it runs while the editor is open. Capturing locals by
    // reference works because trigger does not return until the editor closes.
    QTimer::singleShot(0, [&] {
        Press({10, 0});
        Move({10, 0});
        Release({10, 0});
        Form2->RadioGroup1Items->button(1)->click();
        Form2->BitBtn2->click();
    });
    Form1->Velocity1->trigger();
    EXPECT_EQ(Vel[10], 10);
    EXPECT_EQ(velmode, "Synth");
    EXPECT_EQ(velmodefrag, 0);
}

TEST_F(VelocityEditor, OkAndTheTitleBarCloseKeepTheDrawing)
{
    for (const bool ok : {true, false}) {
        QTimer::singleShot(0, [&] {
            Press({30, 0});
            Move({30, 0});
            Release({30, 0});
            // Both branches of the conditional must have the same type; click returns void and
            // close returns bool, hence the cast.
            ok ? Form2->BitBtn1->click() : static_cast<void>(Form2->close());
        });
        Form1->Velocity1->trigger();
        EXPECT_EQ(Vel[30], 127);
        // Puts the identity value back so the second pass has to draw 127 itself instead of
        // finding it left over.
        Vel[30] = 30;
    }
}

TEST_F(VelocityEditor, EscapeCancelsAndEnterIsOk)
{
    for (const auto& [key, kept] : {std::pair{Qt::Key_Escape, false}, std::pair{Qt::Key_Return, true}}) {
        // The key is copied under its own name because a structured binding cannot be captured
        // directly before C++20.
        QTimer::singleShot(0, [key = key] {
            Press({40, 0});
            Move({40, 0});
            Release({40, 0});
            Form2->Edit1->setFocus();  // wherever the focus is
            QTest::keyClick(Form2->Edit1, key);
        });
        Form1->Velocity1->trigger();
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(Vel[40], kept ? 127 : 40) << (kept ? "Enter" : "Esc");
        Vel[40] = 40;
    }
}

TEST_F(VelocityEditor, UndoAndRedoStepThroughTheStrokesOfOneOpening)
{
    Vel[5] = 77;  // an earlier opening's work, which undo does not reach
    const TVelocityTable opened = Vel;
    TVelocityTable afterFirst, afterSecond;
    QTimer::singleShot(0, [&] {
        // Two moves in one stroke, covering columns x to x + 3, so that undo is shown to work by
        // stroke and not by mouse event.
        auto stroke = [](int x) {
            Press({x, 0});
            Move({x, 0});
            Move({x + 3, 0});
            Release({x + 3, 0});
        };
        auto key = [](bool redo) {
            QTest::keyClick(Form2, Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        };
        stroke(10);
        afterFirst = Vel;
        stroke(20);
        afterSecond = Vel;
        key(false);
        EXPECT_EQ(Vel, afterFirst) << "one undo takes back the whole last stroke";
        key(false);
        EXPECT_EQ(Vel, opened);
        key(false);
        EXPECT_EQ(Vel, opened) << "nothing before the opening";
        key(true);
        key(true);
        EXPECT_EQ(Vel, afterSecond);
        key(false);
        // At this point the first stroke is in place and the second can be redone. Drawing at 60
        // discards that, so the redo that follows does nothing and column 20 keeps its identity
        // value.
        stroke(60);
        key(true);
        EXPECT_EQ(Vel[20], 20) << "a new stroke after an undo drops what could be redone";
        EXPECT_EQ(Vel[60], 127);
        Form2->BitBtn1->click();
    });
    Form1->Velocity1->trigger();
    EXPECT_EQ(Vel[5], 77);
}

TEST_F(VelocityEditor, TheReadoutIsReadOnlyAndTheControlsAreNamed)
{
    EXPECT_TRUE(Form2->Edit1->isReadOnly());
    EXPECT_FALSE(Form2->PaintBox1->accessibleName().isEmpty());
    for (QAbstractButton* mode : Form2->RadioGroup1Items->buttons())
        EXPECT_FALSE(mode->toolTip().isEmpty()) << mode->text().toStdString();
    // A label's buddy is the widget that takes focus from the label's mnemonic.
    for (QLabel* label : std::initializer_list<QLabel*>{Form1->Label1, Form1->Label2, Form1->Label3, Form1->Label4})
        EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    for (QComboBox* list : {Form1->cmbInput, Form1->cmbOutput, Form1->Bank, Form1->Prog})
        EXPECT_FALSE(list->accessibleName().isEmpty()) << list->objectName().toStdString();
    EXPECT_FALSE(Form1->Bank->toolTip().isEmpty());
    EXPECT_FALSE(Form1->Prog->toolTip().isEmpty());
}

TEST_F(VelocityEditor, RadioGroupSetsTheMode)
{
    // velmode and velmodefrag change together: button 1 gives "Synth" with 0, button 0 gives
    // "Piano" with 1.
    Form2->RadioGroup1Items->button(1)->click();
    EXPECT_EQ(velmode, "Synth");
    EXPECT_EQ(velmodefrag, 0);
    Form2->RadioGroup1Items->button(0)->click();
    EXPECT_EQ(velmode, "Piano");
    EXPECT_EQ(velmodefrag, 1);
}

// The editor draws the curve chosen in its list: the release and pressure curves as the note-on
// curve, each with a history of its own, Cancel putting all three back; the mode is the note-on
// curve's.
TEST_F(VelocityEditor, EachOfTheThreeCurvesIsDrawnWithAHistoryOfItsOwn)
{
    const TVelocityTable identity = Vel;
    QTimer::singleShot(0, [&] {
        auto stroke = [](int x) {
            Press({x, 0});
            Move({x, 0});
            Release({x, 0});
        };
        auto undo = [] { QTest::keyClick(Form2, Qt::Key_Z, Qt::ControlModifier); };
        auto choose = [](int index) {
            Form2->CurveChoice->setCurrentIndex(index);
            // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
            // signal is raised by hand.
            emit Form2->CurveChoice->activated(index);
        };
        EXPECT_EQ(Form2->CurveChoice->currentIndex(), 0) << "it opens on the note-on curve";
        stroke(10);
        choose(1);
        EXPECT_FALSE(Form2->RadioGroup1Items->button(0)->isEnabled()) << "the mode is the note-on curve's";
        stroke(20);
        EXPECT_EQ(ReleaseVel[20], 127);
        EXPECT_EQ(Vel[20], 20) << "the note-on curve is not drawn on";
        choose(2);
        stroke(30);
        EXPECT_EQ(PressureVel[30], 127);
        undo();
        EXPECT_EQ(PressureVel[30], 30) << "the pressure curve's own stroke is undone";
        EXPECT_EQ(ReleaseVel[20], 127) << "and not the release curve's";
        choose(0);
        EXPECT_TRUE(Form2->RadioGroup1Items->button(0)->isEnabled());
        // The stroke at column 10 was made before two changes of curve, so this also shows that a
        // history survives switching away and back.
        undo();
        EXPECT_EQ(Vel[10], 10) << "the note-on curve's history is its own";
        EXPECT_EQ(ReleaseVel[20], 127);
        Form2->BitBtn2->click();
    });
    Form1->Velocity1->trigger();
    EXPECT_EQ(TVelocityTable(Vel), identity);
    EXPECT_EQ(ReleaseVel[20], 20) << "Cancel puts the release curve back";
}

// A point list from the clipboard, keys pressed where the focus is: the curve drawn takes it as
// one step of its history, Ctrl+C gives it back, and the main window counts it as an edit.
TEST_F(VelocityEditor, APastedPointListIsOneStepAndCopiesBack)
{
    const TVelocityTable opened = Vel;
    QTimer::singleShot(0, [&] {
        Form2->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->window(), Form2);
        QGuiApplication::clipboard()->setText("Velocity = [0, 64, 127; 0, 100, 127]");
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Vel[64], 100);
        // Entries between listed points lie on a straight line: 32 is halfway from 0 to 64, so it
        // gets half of 100.
        EXPECT_EQ(Vel[32], 50);
        EXPECT_EQ(Readout(), "Pasted point list");
        QTest::keyClick(Form2, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(TVelocityTable(Vel), opened) << "one undo takes the whole import back";
        QTest::keyClick(Form2, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Vel[64], 100);
        // Emptied first, so the text found afterwards can only come from the copy and not from the
        // earlier paste.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Velocity = [0, 64, 127; 0, 100, 127]");
        // The 128 entries come back as the three points that were pasted, since straight lines
        // between those reproduce the table.
        EXPECT_EQ(Readout(), "Copied, exact: 3 points");
        Form2->BitBtn1->click();
    });
    Form1->Velocity1->trigger();
    EXPECT_EQ(Vel[64], 100);
    EXPECT_TRUE(Form1->Curve.Changed()) << "the unsaved-edit question follows";
}

// What cannot be read is refused with its line and reason, and the curve in use stays.
TEST_F(VelocityEditor, APointListThatCannotBeReadLeavesTheCurve)
{
    const TVelocityTable opened = Vel;
    QTimer::singleShot(0, [&] {
        Form2->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
        // The line break puts the out-of-range 200 on the second line, which the printed message
        // must name.
        QGuiApplication::clipboard()->setText("Velocity = [0, 64, 127;\n0, 100, 200]");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(TVelocityTable(Vel), opened);
        QGuiApplication::clipboard()->setText("");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        Form2->BitBtn1->click();
    });
    Form1->Velocity1->trigger();
    EXPECT_EQ(TVelocityTable(Vel), opened);
    EXPECT_NE(Printed().find("line 2: 200 is out of range 0..127"), std::string::npos) << Printed();
    EXPECT_NE(Printed().find("The clipboard holds no text"), std::string::npos) << Printed();
}

// A file of SFZ lines imported into the release curve, and the curve written back as SFZ lines,
// through the editor's context menu.
TEST_F(VelocityEditor, AnSfzFileIsImportedIntoTheCurveDrawnAndExportedBack)
{
    const std::string sfz = folder.write("piano.sfz", "<region> sample=a.wav\namp_velcurve_64=0.25 // half way\n");
    const std::string exported = folder.file("out.sfz");
    QTimer::singleShot(0, [&] {
        Form2->CurveChoice->setCurrentIndex(1);
        emit Form2->CurveChoice->activated(1);
        ASSERT_EQ(Form2->PaintBox1->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Finds a context menu action by object name, so the test does not depend on its caption
        // or place in the menu. The cast on the null return keeps both return types the same for
        // deduction.
        const auto action = [](const char* name) {
            for (QAction* a : Form2->PaintBox1->actions())
                if (a->objectName() == name)
                    return a;
            return static_cast<QAction*>(nullptr);
        };
        // The dialog's answer is set up before the action is triggered, along with the kind,
        // parent and file type the request is expected to have.
        Answered(Form2->Interchange->ImportDialog, TVelocityFileDialog::Kind::Open, Form2,
                 TVelocityFileDialog::Files::Interchange)
            .AnswerWith([&] { return std::optional(sfz); });
        ASSERT_NE(action("ImportCurve"), nullptr);
        action("ImportCurve")->trigger();
        // The gain 0.25 is not scaled linearly, which would give about 32. Its square root, 0.5,
        // times 127 is 63.5, which rounds to the expected 64.
        EXPECT_EQ(ReleaseVel[64], 64);
        EXPECT_EQ(ReleaseVel[127], 127);
        EXPECT_EQ(Vel[64], 64) << "the note-on curve is not the one drawn";
        Answered(Form2->Interchange->SfzDialog, TVelocityFileDialog::Kind::Save, Form2,
                 TVelocityFileDialog::Files::Interchange)
            .AnswerWith([&] { return std::optional(exported); });
        ASSERT_NE(action("ExportSfz"), nullptr);
        action("ExportSfz")->trigger();
        Form2->BitBtn1->click();
    });
    Vel[64] = 64;
    Form1->Velocity1->trigger();
    EXPECT_EQ(TempFolder::read(exported), SfzCurveText(ReleaseVel));
    // Reading the exported text back through the importer checks that entry 64 survives the round
    // trip, besides the exact text match above.
    EXPECT_EQ(ImportCurveText(TempFolder::read(exported))[64], 64);
}

} // namespace
