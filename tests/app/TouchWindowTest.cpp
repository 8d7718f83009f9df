/*
 * Plays notes through the running program and works the editor and its touch window as a user
 * would, with mouse, keys and buttons. Notes go in through the live path, which counts them in the
 * main window's tallies; the touch window draws those counts, fits curves to them and evens out
 * keys from them. Edits change the same global tables that the live path sends through, so a test
 * can play a note and hear the edit at once. The editor runs in a loop of its own, so most steps
 * are handed to a helper that runs them there and closes it with Ok or Cancel.
 */
#include "AnsweredFileDialog.h"
#include "ProgramFixture.h"

#include <QCheckBox>
#include "app/widgets/KeyboardPicture.h"
#include "app/windows/HistogramView.h"
#include "app/windows/TouchWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <functional>

namespace {

// The main window wired to virtual cables through the half curve (v to v / 2), with the editor
// and its touch window open on it.
class TouchWindow : public ProgramTest {
protected:
    // The base fixture has to be set up first, because the wired start uses what it prepares.
    void SetUp() override
    {
        ProgramTest::SetUp();
        StartWired("Synth");
    }
    // Runs `steps` inside the editor's own loop, with the touch window open, then closes the
    // editor with `close` (Ok or Cancel).
    void InEditor(const std::function<void()>& steps, QPushButton* (*close)())
    {
        // Triggering Velocity1 does not return until the editor closes, so the steps are queued
        // first and run from the editor's loop. The captures by reference stay good because this
        // call is still waiting there. An ASSERT that fails in the steps leaves only the steps:
        // the button is still clicked, and the test does not hang.
        QTimer::singleShot(0, [&] {
            Form2->OpenTouchWindow();
            steps();
            close()->click();
        });
        Form1->Velocity1->trigger();
    }
    static QPushButton* Ok() { return Form2->BitBtn1; }
    static QPushButton* Cancel() { return Form2->BitBtn2; }
    // Good only once OpenTouchWindow has made the window; before that there may be nothing to
    // refer to.
    static TTouchWindow& Touch() { return *Form2->Touch; }

    // Draws one point with a press, a move and a release at the same place. Across is the velocity
    // and down is 127 less the value, so Stroke(100, 0) sets entry 100 to 127.
    static void Stroke(int x, int y)
    {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease}) {
            // Qt tells a move with no button of its own but with the held ones, and a release with
            // its button but none held any more. The events follow that, so the editor sees them
            // as from a real mouse.
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPoint(x, y), Form2->PaintBox1->mapToGlobal(QPoint(x, y)), button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(Form2->PaintBox1, &event);
        }
    }
    // Goes to the editor whatever has the focus; keys meant for the touch window are sent to its
    // own widgets instead.
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Form2, key, modifiers);
    }
    // Notes played at each velocity of `velocities`, through the live path.
    static void Play(std::initializer_list<int> velocities)
    {
        // Every note is key 60 and no note-off follows, so only the velocities differ.
        for (const int v : velocities)
            Through({0x90, 60, static_cast<std::uint8_t>(v)});
    }
};

TEST_F(TouchWindow, CountsWhatIsPlayedAndSentThroughTheLivePath)
{
    Play({100, 40});
    Through({0x80, 60, 100});  // a note-off
    Through({0x90, 60, 0});    // a note-on at 0 is one too
    Through({0xB0, 7, 100});
    // Five messages went in and two count: neither kind of note-off nor the controller is a played
    // note. In() is indexed by the velocity played and Out() by the one sent, so 100 is found
    // again at 50.
    EXPECT_EQ(Form1->Played.Count(), 2u);
    EXPECT_EQ(Form1->Played.In()[100], 1u);
    EXPECT_EQ(Form1->Played.Out()[50], 1u) << "what the half curve sent for it";
    EXPECT_EQ(Form1->Played.In()[40], 1u);
    EXPECT_EQ(Form1->Played.Out()[20], 1u);
}

TEST_F(TouchWindow, HistogramBarsMatchTheCounts)
{
    // Four notes at 40, two at 80 and one at 100 make bars in the ratio 4 : 2 : 1, and the half
    // curve sends them as 20, 40 and 50.
    Play({40, 40, 40, 40, 80, 80, 100});
    Form2->show();
    Form2->OpenTouchWindow();
    Touch().Refresh();
    const QImage image = Touch().Histograms->grab().toImage();
    const QColor bar = Touch().Histograms->palette().color(QPalette::Highlight);
    // Counts the pixels of the bar's colour upward from just above the baseline and stops at the
    // first other colour. It takes one image pixel for one unit of PlotHeight, as on a screen at
    // scale 1.
    auto height = [&](int velocity, int baseline) {
        int filled = 0;
        for (int y = baseline - 1; y >= 0 && image.pixelColor(velocity * THistogramView::ColumnWidth, y) == bar; --y)
            ++filled;
        return filled;
    };
    const int full = THistogramView::PlotHeight;
    // The tallest bar fills the plot and the others are in proportion: two notes of four give
    // half, one gives a quarter. Velocity 60 was not played and must have no bar at all.
    const struct {
        int velocity, baseline, expected;
    } bars[] = {{40, THistogramView::InBaseline(), full},      {80, THistogramView::InBaseline(), full / 2},
                {100, THistogramView::InBaseline(), full / 4}, {60, THistogramView::InBaseline(), 0},
                {20, THistogramView::OutBaseline(), full},     {40, THistogramView::OutBaseline(), full / 2},
                {50, THistogramView::OutBaseline(), full / 4}};
    for (const auto& b : bars)
        EXPECT_EQ(height(b.velocity, b.baseline), b.expected) << "velocity " << b.velocity;
    EXPECT_TRUE(Touch().Summary->text().startsWith("7 of the last")) << Touch().Summary->text().toStdString();

    Touch().ClearButton->click();
    // The button empties the main window's own tally, not just the picture of it.
    EXPECT_EQ(Form1->Played.Count(), 0u);
    Form2->hide();
}

// Enter in a number field takes its value: it presses no button, least of all Clear.
TEST_F(TouchWindow, EnterInANumberFieldKeepsThePlayedNotes)
{
    Play({100, 40, 70});
    InEditor(
        [&] {
            Touch().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Touch()));
            // 10 lies in the range of all three fields, so one typed value serves for each.
            for (QSpinBox* field : {Touch().FitFrom, Touch().FitTo, Touch().BlackAgainstWhite}) {
                SCOPED_TRACE(field->accessibleName().toStdString());
                field->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
                field->selectAll();
                // The typing goes to the widget that has the focus, as a user's would, and
                // replaces the selected old number.
                QTest::keyClicks(QApplication::focusWidget(), "10");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // Had Enter pressed the Clear button, the count would be 0.
                EXPECT_EQ(Form1->Played.Count(), 3u) << "the notes stay";
                EXPECT_EQ(field->value(), 10) << "the value was taken";
                EXPECT_TRUE(Touch().isVisible());
            }
        },
        Cancel);
}

// Panic reaches through the modal editor and from the touch window: a held note ends from
// either with Ctrl+.
TEST_F(TouchWindow, PanicWorksFromTheEditorAndTheTouchWindow)
{
    std::vector<std::vector<Bytes>> ended;
    InEditor(
        [&] {
            for (QWidget* window : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(&Touch())}) {
                // Held anew for each window, since the first Panic has already ended the note
                // before.
                Through({0x90, 60, 100});
                window->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Period,
                                Qt::ControlModifier);
                // Taken inside the loop and compared after it. Each entry must be exactly one
                // note-off for key 60, so a second Panic that sent nothing would show as an empty
                // one.
                ended.push_back(TestMidi().TakeSent(1));
            }
        },
        Cancel);
    EXPECT_EQ(ended, (std::vector<std::vector<Bytes>>{{{0x80, 60, 64}}, {{0x80, 60, 64}}}))
        << "the editor, then the touch window";
}

// The black-keys field shows the offset in use when the window opens again: the field, the text,
// the settings and what plays are one number.
TEST_F(TouchWindow, TheBlackKeysFieldShowsTheOffsetInUse)
{
    // A first visit leaves the offset at 4 with Ok; the second must find it there.
    InEditor([&] { Touch().BlackAgainstWhite->setValue(4); }, Ok);
    InEditor(
        [&] {
            EXPECT_EQ(Touch().BlackAgainstWhite->value(), 4);
            Touch().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Touch()));
            Touch().BlackAgainstWhite->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return Touch().BlackAgainstWhite->hasFocus(); }));
            // One step up tells where the field really stands: from 4 it gives 5, while a field
            // that had gone back to 0 would give 1.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            EXPECT_EQ(Touch().BlackAgainstWhite->value(), 5);
            EXPECT_EQ(Touch().KeysStatus->text(), "Black keys 5 against white.");
            // Ctrl+Z in the field takes that step back, as it does anywhere in the window.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(Touch().BlackAgainstWhite->value(), 4) << "the step before";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(Touch().BlackAgainstWhite->value(), 5) << "and again";
        },
        Ok);
    // 64 + 5 is 69, and 69 / 2 is 34 in whole numbers.
    EXPECT_EQ(Through({0x90, 61, 64}), (std::vector<Bytes>{{0x90, 61, 34}})) << "a black key: 64 + 5, then the half curve";
    EXPECT_EQ(Through({0x90, 60, 64}), (std::vector<Bytes>{{0x90, 60, 32}})) << "a white key as it comes";
    // The settings hold the correction key by key, as the key and its steps; 61 is one of the
    // black keys.
    EXPECT_NE(SavedSettings().find("61:5"), std::string::npos) << SavedSettings();
    EXPECT_EQ(SavedSettings().find("61:6"), std::string::npos);
}

TEST_F(TouchWindow, BeforeAndAfterSwitchTheCurveTheFilterUses)
{
    // Filled inside the editor's loop and compared after it: edited, before, and edited again.
    std::vector<std::vector<Bytes>> heard;
    InEditor(
        [&] {
            Stroke(100, 0);  // entry 100 now sends 127; before, it sent 50
            heard.push_back(Through({0x90, 60, 100}));
            Key(Qt::Key_B);
            heard.push_back(Through({0x90, 60, 100}));
            Touch().Refresh();
            EXPECT_TRUE(Touch().BeforeButton->isChecked());
            EXPECT_TRUE(Touch().Summary->text().contains("playing: before"));
            Touch().BeforeButton->click();  // the button as well as the key
            heard.push_back(Through({0x90, 60, 100}));
            // Ok is pressed while the old curve plays. The edit must still be kept, and the switch
            // must not outlive the editor.
            Key(Qt::Key_B);  // before again when Ok is pressed: the edited curve stays
        },
        Ok);
    EXPECT_EQ(heard, (std::vector<std::vector<Bytes>>{{{0x90, 60, 127}}, {{0x90, 60, 50}}, {{0x90, 60, 127}}}));
    EXPECT_EQ(Vel[100], 127);
    EXPECT_FALSE(Form2->Before());
}

// A shape with its slider values and the table it must give. For a shape with one slider, second
// is 0 and is not used.
struct ShapeCase {
    const char* name;
    TTouchWindow::Shape shape;
    int first, second;
    TVelocityTable expected;
};
class TouchShapes : public TouchWindow, public testing::WithParamInterface<ShapeCase> {};

TEST_P(TouchShapes, PreviewAsTheControlMovesAndUndoAsOneStroke)
{
    const ShapeCase& c = GetParam();
    Play({10, 40, 40, 90, 120});
    TVelocityTable before{}, shaped{}, undone{}, redone{};
    InEditor(
        [&] {
            before = Vel;
            // In Qt, setting the index from code does not send activated, which is the signal for
            // a user's choice, so the next line sends it by hand.
            Touch().ShapeList->setCurrentIndex(static_cast<int>(c.shape));
            emit Touch().ShapeList->activated(static_cast<int>(c.shape));
            EXPECT_EQ(Vel, before) << "choosing a shape changes nothing yet";
            // Two values stand for one drag: for 60 the slider passes 31 first, for -20 it passes
            // -9. A history with a step for each value would go back only to the shape at 31, and
            // the undo check would fail.
            Touch().First->setValue(c.first / 2 + 1);  // on its way
            Touch().First->setValue(c.first);
            EXPECT_EQ(Touch().FirstValue->text(), QString::number(c.first)) << "the slider's number beside it";
            // The second slider shows only for a shape that needs it, so visibility decides
            // whether it is moved.
            if (Touch().Second->isVisible()) {
                Touch().Second->setValue(c.second);
                EXPECT_EQ(Touch().SecondValue->text(), QString::number(c.second));
            }
            shaped = Vel;
            Touch().Refresh();
            // The notes were played through the old curve, so their Sent bars must be worked out
            // again from the velocities that came in.
            EXPECT_EQ(Touch().Histograms->Sent(), SentThrough(Form1->Played.In(), c.expected, false))
                << "the same notes, sent through the new curve";
            // The history's keys where the user is: in the touch window, on one of its buttons.
            Touch().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Touch()));
            Touch().SmoothButton->setFocus();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_EQ(focused, Touch().SmoothButton);
            // No key of the window is bound twice: Qt would find it ambiguous and do nothing.
            QList<QKeySequence> keys;
            for (const QAction* action : Touch().actions())
                for (const QKeySequence& key : action->shortcuts()) {
                    EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString() << " is bound twice";
                    keys.append(key);
                }
            // Undo and redo on a button of the touch window, then undo in the editor: both windows
            // must act on one history. After the last undo Ok keeps the curve as it was before the
            // shape.
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier);
            undone = Vel;
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            redone = Vel;
            Key(Qt::Key_Z, Qt::ControlModifier);  // and in the editor itself
        },
        Ok);
    EXPECT_EQ(shaped, c.expected);
    EXPECT_EQ(undone, before) << "one undo takes back the whole movement";
    EXPECT_EQ(redone, shaped);
    EXPECT_EQ(Vel, before);
}

// The expected tables come from the curve functions themselves, given the slider's value. For
// Gamma the slider is a hardness that is turned into the gamma first.
INSTANTIATE_TEST_SUITE_P(Table, TouchShapes,
    testing::Values(ShapeCase{"Gamma", TTouchWindow::Shape::Gamma, 60, 0, GammaCurve(GammaFromHardness(60))},
                    ShapeCase{"Range", TTouchWindow::Shape::Range, 30, 90, RangeCurve(30, 90)},
                    ShapeCase{"Offset", TTouchWindow::Shape::Offset, -20, 0, OffsetCurve(-20)},
                    ShapeCase{"Fixed", TTouchWindow::Shape::Fixed, 90, 0, FixedCurve(90)},
                    ShapeCase{"SCurve", TTouchWindow::Shape::SCurve, 70, 0, SCurve(70)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(TouchWindow, FitLandsAsADrawnCurveAndCancelRestoresEverything)
{
    // One note at each velocity from 40 to 90, which is 51 notes, enough for a fit.
    for (int v = 40; v <= 90; ++v)
        Play({v});
    const TVelocityTable opened = Vel;
    TVelocityTable fitted{};
    InEditor(
        [&] {
            Touch().FitFrom->setValue(20);
            Touch().FitTo->setValue(110);
            Touch().FitButton->click();
            fitted = Vel;
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(Vel, opened) << "undoable";
            Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            // Entry 10 goes to 127 on top of the fit that was just done again. With the fit, the
            // stroke and the switch to the old curve all pending, Cancel has the most to put back.
            Stroke(10, 0);  // and editable like any drawing
            Key(Qt::Key_B);
        },
        Cancel);
    // Worked out after the editor has closed but from the same counts, because nothing was played
    // since the fit.
    const TFitResult expected = FitToTouch(Form1->Played.In(), {0.05, 0.95, 20, 110});
    ASSERT_TRUE(expected.Curve);
    EXPECT_EQ(fitted, *expected.Curve);
    EXPECT_EQ(Vel, opened) << "Cancel restores the curve from before, whatever played last";
    EXPECT_FALSE(Form2->Before());
    EXPECT_EQ(Through({0x90, 60, 100}), (std::vector<Bytes>{{0x90, 60, 50}}));
}

// What the window says follows the curve in use: after a fit, a shape moved over it and an undo,
// the fit's notes are told through the curve that plays, and the shape's controls name no shape
// that does not play.
TEST_F(TouchWindow, ItsWordsFollowTheCurveInUse)
{
    for (int v = 40; v <= 90; ++v)
        Play({v});
    const TFitResult fit = FitToTouch(Form1->Played.In(), {0.05, 0.95, 20, 110});
    ASSERT_TRUE(fit.Curve);
    // Reads Vel each time it is called, so the expected sentence moves with the curve while the
    // three notes stay those of the fit.
    const auto told = [&] {
        const auto out = [&](int note) { return MappedVelocity(Vel, false, static_cast<std::uint8_t>(note)); };
        return QString("Your notes %1 (soft), %2 (median), %3 (hard) now give %4, %5, %6.")
            .arg(fit.Low).arg(fit.Median).arg(fit.High).arg(out(fit.Low)).arg(out(fit.Median)).arg(out(fit.High));
    };
    InEditor(
        [&] {
            Touch().FitFrom->setValue(20);
            Touch().FitTo->setValue(110);
            Touch().FitButton->click();
            EXPECT_EQ(Touch().FitStatus->text(), told());
            Touch().ShapeList->setCurrentIndex(static_cast<int>(TTouchWindow::Shape::Gamma));
            emit Touch().ShapeList->activated(static_cast<int>(TTouchWindow::Shape::Gamma));
            // The shape replaces the fitted curve but not the fit's notes: only the three numbers
            // given for them change.
            Touch().First->setValue(77);  // as a drag does
            Touch().Refresh();
            EXPECT_EQ(Touch().FitStatus->text(), told()) << "told through the shape that plays now";
            Key(Qt::Key_Z, Qt::ControlModifier);
            Touch().Refresh();
            // Left at 77, the slider would claim a shape that the undo has taken away.
            EXPECT_EQ(Touch().First->value(), 0) << "the undone shape's control goes back to its start";
            EXPECT_EQ(Touch().FitStatus->text(), told());
            // Notes cleared or played since are not the fit's: the words say it was the last fit.
            for (const auto& change : std::vector<std::function<void()>>{[] { Play({30}); },
                                                                          [] { Touch().ClearButton->click(); }}) {
                // Either change makes the counts differ from those the fit used: first one more
                // note, then none at all. The sentence must then speak of the past, still with the
                // fit's own low note.
                change();
                Touch().Refresh();
                EXPECT_TRUE(Touch().FitStatus->text().startsWith(QString("At the last fit your notes were %1 (soft)").arg(fit.Low)))
                    << Touch().FitStatus->text().toStdString();
            }
        },
        Ok);
}

// "Edited" is said only of a curve that differs from the one the editor opened with.
TEST_F(TouchWindow, ItSaysEditedOnlyOfAnEditedCurve)
{
    InEditor(
        [&] {
            Touch().Refresh();
            EXPECT_TRUE(Touch().Summary->text().endsWith("playing: the curve in use")) << Touch().Summary->text().toStdString();
            // Entry 10 goes from 5 to 127, a real difference from the curve the editor opened
            // with.
            Stroke(10, 0);
            Touch().Refresh();
            EXPECT_TRUE(Touch().Summary->text().endsWith("playing: after (edited)")) << Touch().Summary->text().toStdString();
        },
        Cancel);
}

TEST_F(TouchWindow, AFitWithoutEnoughNotesSaysWhyAndChangesNothing)
{
    // Two notes are too few for a fit; the window must say so and leave the table alone.
    Play({60, 61});
    const TVelocityTable opened = Vel;
    QString status;
    InEditor(
        [&] {
            Touch().FitButton->click();
            status = Touch().FitStatus->text();
        },
        Ok);
    EXPECT_TRUE(status.contains("play at least")) << status.toStdString();
    EXPECT_EQ(Vel, opened);
}

TEST_F(TouchWindow, SmoothingIsAStrokeOfItsOwn)
{
    TVelocityTable smoothed{};
    InEditor(
        [&] {
            // Lifts entry 60 from 30 to 127 among neighbours near 30, so any smoothing must bring
            // it down.
            Stroke(60, 0);  // one spike
            const TVelocityTable spiked = Vel;
            Touch().SmoothButton->click();
            smoothed = Vel;
            EXPECT_EQ(smoothed, SmoothCurve(spiked));
            // One undo goes back to the spike and not to the curve from before it: the stroke and
            // the smoothing are two steps.
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(Vel, spiked);
        },
        Ok);
    EXPECT_LT(smoothed[60], 127);
}

TEST_F(TouchWindow, TheLatestNotesAreMarkedOnTheCurve)
{
    Play({100});  // sent as 50: a mark at (100, 127 - 50)
    Form2->show();
    const QImage image = Form2->PaintBox1->grab().toImage();
    // Looks in a square of 7 by 7 pixels around (100, 77) for one that is strongly red with little
    // green, so the mark's exact form and edge do not matter.
    bool marked = false;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor c = image.pixelColor(100 + dx, 77 + dy);
            marked = marked || (c.red() > 150 && c.green() < 150);
        }
    EXPECT_TRUE(marked);
    Form2->hide();
}

} // namespace

namespace {

// Wherever the editor stands, its touch window opens on the screen, beside the editor where
// the screen has room for both.
TEST_F(TouchWindow, OpensBesideTheEditorOnTheScreen)
{
    Form2->show();
    const QRect screen = Form2->screen()->availableGeometry();
    int apart = 0;
    // The left edge, the middle and the right edge of the screen.
    for (const int x : {screen.left(), screen.center().x() - Form2->width() / 2, screen.right() - Form2->width()}) {
        Form2->move(x, screen.top() + 40);
        Form2->OpenTouchWindow();
        const QRect editor = Form2->frameGeometry();
        const QRect touch = Touch().frameGeometry();
        EXPECT_TRUE(screen.contains(touch)) << "editor at " << x;
        // The wider of the two gaps beside the editor must exceed the touch window's width. Where
        // neither does, overlapping is allowed, and only staying on the screen is asked.
        const bool room = std::max(screen.right() - editor.right(), editor.left() - screen.left()) > touch.width();
        if (room) {
            EXPECT_FALSE(touch.intersects(editor)) << "editor at " << x;
            ++apart;
        }
        Touch().hide();
    }
    // The count keeps the check above from passing idly. It expects a screen where both edges
    // leave room and the middle does not.
    EXPECT_EQ(apart, 2) << "at either edge of the screen there is room beside the editor";
    Form2->hide();
}

} // namespace

namespace {

// Evening out the keys by playing: five hot keys among even ones, played at one steady touch,
// are brought to the others; the correction plays, compares with the keys as played, and comes
// back with the keyboard after a restart.
TEST_F(TouchWindow, PlayedKeysAreEvenedOutAndTheKeyboardKeepsThem)
{
    const auto hot = [](int key) { return key == 60 || key == 62 || key == 64 || key == 65 || key == 67; };
    // Eighteen keys, four notes each: the hot ones at 84, 20 above the 64 of the others.
    for (int round = 0; round < 4; ++round)
        for (int key = 55; key <= 72; ++key)
            Through({0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(hot(key) ? 84 : 64)});
    Through({0x90, 80, 64});  // once: too few to judge
    InEditor(
        [&] {
            Touch().KeysButton->click();
            EXPECT_TRUE(Touch().KeysStatus->text().contains("too widely spread to tell: 1 key (G#5 80)."))
                << "the key played once is named, as one: " << Touch().KeysStatus->text().toStdString();
            // Only the gap inside the range played is named: 73 to 79, between the run that ends
            // at 72 and the single key 80. Keys below 55 or above 80 are not mentioned.
            EXPECT_TRUE(Touch().KeysStatus->text().endsWith("Not played, left as they come: 7 keys (C#5 73\u2013G5 79)."))
                << "the keys between never played are named too: " << Touch().KeysStatus->text().toStdString();
            EXPECT_TRUE(Touch().Keyboard->Describe(80).contains("played once")) << Touch().Keyboard->Describe(80).toStdString();
            EXPECT_EQ(Through({0x90, 64, 84}), (std::vector<Bytes>{{0x90, 64, 32}})) << "84 - 20, then the half curve";
            EXPECT_EQ(Through({0x90, 66, 64}), (std::vector<Bytes>{{0x90, 66, 32}})) << "an even key as it was";
            // Here 84 stays 84 and the half curve makes it 42. A guess from one note would have
            // moved it.
            EXPECT_EQ(Through({0x90, 80, 84}), (std::vector<Bytes>{{0x90, 80, 42}})) << "a key played once as it comes";
            // The button is a switch: the first press plays the keys uncorrected, the second
            // brings the correction back.
            Touch().KeysAsPlayedButton->click();
            EXPECT_EQ(Through({0x90, 64, 84}), (std::vector<Bytes>{{0x90, 64, 42}})) << "B: the keys as played";
            Touch().KeysAsPlayedButton->click();
            Touch().BlackAgainstWhite->setValue(-10);
            // 64 - 10 is 54, and half of that is 27.
            EXPECT_EQ(Through({0x90, 61, 64}), (std::vector<Bytes>{{0x90, 61, 27}})) << "a black key, 10 softer";
        },
        Ok);
    const std::optional<TKeyCorrection> kept = Form1->KeysInUse();
    ASSERT_TRUE(kept);
    // The five hot keys are all white, so no key has both parts: 64 has -20, 61 has -10 and 55 has
    // 0.
    for (int key = 55; key <= 72; ++key)
        EXPECT_EQ(KeyStepsAtMiddle((*kept)[static_cast<std::size_t>(key)]),
                  (hot(key) ? -20 : 0) + (BlackKey(static_cast<std::size_t>(key)) ? -10 : 0))
            << key;
    EXPECT_TRUE((*kept)[64].Line()) << "a key evened out by playing keeps its range";

    // The old program must be gone before a new one starts, so that the correction can only come
    // from what was stored.
    application.reset();
    // Emptied here, or those note-offs would be taken for the answer to the next note sent.
    TestMidi().TakeSent(1);  // the held notes ended as the program did
    Start();
    ASSERT_TRUE(Form1->KeysInUse()) << "the keyboard brings its keys back";
    EXPECT_EQ(*Form1->KeysInUse(), *kept);
    EXPECT_EQ(Through({0x90, 64, 84}), (std::vector<Bytes>{{0x90, 64, 32}}));
}

// A tuner walks the keybed at the target touch: the strip and the line below it say which keys
// are steady enough, until every key played is.
TEST_F(TouchWindow, GuidedTheStripTellsWhichKeysAreSteadyEnough)
{
    using State = TKeyboardPicture::KeyState;
    InEditor(
        [&] {
            Touch().GuideCheck->setChecked(true);
            EXPECT_TRUE(Touch().KeysStatus->text().startsWith("Play each key at touch 64")) << Touch().KeysStatus->text().toStdString();
            // Three notes within one step of each other count as steady, while the three below for
            // key 62 run from 40 to 90 and do not.
            for (const int v : {64, 64, 65})
                Through({0x90, 60, static_cast<std::uint8_t>(v)});
            for (const int v : {40, 64, 90})
                Through({0x90, 62, static_cast<std::uint8_t>(v)});
            // Refresh is not called here: the window must notice the notes by itself while the
            // loop runs.
            ASSERT_TRUE(QTest::qWaitFor([] { return Touch().KeysStatus->text().startsWith("1 of 2 keys"); }, 5000))
                << Touch().KeysStatus->text().toStdString();
            EXPECT_EQ(Touch().Keyboard->State(62), State::TooFew) << "too widely spread: hatched";
            EXPECT_NE(Touch().Keyboard->State(60), State::TooFew);
            // Four more notes at 70 settle key 62 without clearing its wild ones: of its seven
            // notes, the middle one is now 70.
            for (int n = 0; n < 4; ++n)
                Through({0x90, 62, 70});
            ASSERT_TRUE(QTest::qWaitFor([] { return Touch().KeysStatus->text().startsWith("Every key played (2)"); }, 5000))
                << Touch().KeysStatus->text().toStdString();
            // 70 is 6 above the touch of 64. The mean of the seven notes, about 67.7, would not
            // give 6.0.
            EXPECT_TRUE(Touch().Keyboard->Describe(62).contains("6.0 steps")) << Touch().Keyboard->Describe(62).toStdString();
        },
        Ok);
}

// The keyboard picture shows what the calibration found; the correction is a step of the
// editor's history (undone and done again with the keys where the user is); and it goes to a key
// file and comes back from one, a bad file changing nothing.
TEST_F(TouchWindow, KeysArePicturedUndoneAndKeptInFiles)
{
    using State = TKeyboardPicture::KeyState;
    const auto hot = [](int key) { return key == 60 || key == 64; };
    // Three rounds over eleven keys, with only 60 and 64 played 20 steps hotter than the rest.
    for (int round = 0; round < 3; ++round)
        for (int key = 57; key <= 67; ++key)
            Through({0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(hot(key) ? 84 : 64)});
    Through({0x90, 80, 64});  // once: too few
    TempFolder files;
    const std::string exported = files.file("mine.keys");
    // The first line is good and the second is not a number. Taking the good line would leave key
    // 60 at -3, so the file must be refused as a whole.
    const std::string bad = files.write("bad.keys", "60 -3\n61 loud\n");
    std::optional<TKeyCorrection> undone, redone, imported, afterBad;
    InEditor(
        [&] {
            Touch().KeysButton->click();
            const TKeyboardPicture& picture = *Touch().Keyboard;
            EXPECT_EQ(picture.State(60), State::Corrected);
            EXPECT_EQ(picture.State(62), State::Even);
            EXPECT_EQ(picture.State(80), State::TooFew) << "marked, not guessed";
            EXPECT_EQ(picture.State(90), State::NotPlayed);
            EXPECT_TRUE(picture.Describe(60).contains("20.0 steps against the touch around it")) << picture.Describe(60).toStdString();
            EXPECT_TRUE(picture.Describe(60).contains("20 softer")) << picture.Describe(60).toStdString();
            EXPECT_TRUE(picture.Describe(80).contains("too few")) << picture.Describe(80).toStdString();
            // Near the bottom edge, where the black keys do not reach, so the point can only be on
            // a white key.
            EXPECT_EQ(picture.KeyAt(QPoint(1, picture.height() - 2)), picture.FirstKey()) << "a white key at the left edge";

            Touch().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Touch()));
            Touch().KeysButton->setFocus();
            QWidget* focused = QApplication::focusWidget();
            ASSERT_EQ(focused, Touch().KeysButton);
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier);
            // Taken from the main window, since that is the correction the live path uses.
            undone = Form1->KeysInUse();
            EXPECT_EQ(Through({0x90, 60, 84}), (std::vector<Bytes>{{0x90, 60, 42}})) << "undone: as played";
            EXPECT_EQ(Touch().Keyboard->State(60), State::Even) << "the picture shows the correction in use";
            QTest::keyClick(focused, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            redone = Form1->KeysInUse();

            // The answer has to be in place before the click, because the click asks for the file
            // name.
            Answered(Touch().keysSave, TVelocityFileDialog::Kind::Save, &Touch(), TVelocityFileDialog::Files::Keys)
                .AnswerWith([&] { return std::optional(exported); });
            Touch().KeysExportButton->click();
            // Cleared between export and import; otherwise the import could do nothing and the old
            // correction would pass for the one read back.
            Touch().KeysClearButton->click();
            Answered(Touch().keysOpen, TVelocityFileDialog::Kind::Open, &Touch(), TVelocityFileDialog::Files::Keys)
                .AnswerWith([&] { return std::optional(exported); });
            Touch().KeysImportButton->click();
            imported = Form1->KeysInUse();
            // The same dialog now answers with the bad file, while the imported correction is in
            // use and has something to lose.
            Answered(Touch().keysOpen, TVelocityFileDialog::Kind::Open, &Touch(), TVelocityFileDialog::Files::Keys)
                .AnswerWith([&] { return std::optional(bad); });
            Touch().KeysImportButton->click();
            afterBad = Form1->KeysInUse();
        },
        Ok);
    // No correction at all, which is not the same as one whose keys are all at zero.
    EXPECT_FALSE(undone) << "the keyboard had no correction before";
    ASSERT_TRUE(redone);
    EXPECT_EQ(KeyStepsAtMiddle((*redone)[60]), -20);
    EXPECT_EQ(KeyStepsAtMiddle((*redone)[64]), -20);
    EXPECT_TRUE((*redone)[62].None());
    const TKeyCorrectionText onDisk = ParseKeyCorrection(TempFolder::read(exported));
    ASSERT_TRUE(onDisk.Keys) << onDisk.Why;
    EXPECT_EQ(*onDisk.Keys, *redone);
    EXPECT_EQ(imported, redone);
    EXPECT_EQ(afterBad, redone) << "a bad file changes nothing";
    // The fault is on the second line of bad.keys, and the message must say so.
    EXPECT_NE(Printed().find("line 2"), std::string::npos) << "the bad file is told with its line: " << Printed();
}

// The touch window shows what is played of the curve the editor draws: with the release curve
// chosen, the release velocities played, a fit that lands on the release curve alone, and the keys
// left to the note-on curve; with the pressure curve, the pressures.
TEST_F(TouchWindow, ShowsAndFitsTheReleaseAndPressureCurvesWhenTheyAreDrawn)
{
    // From 20 to 60 in steps of 2 gives the 21 releases counted below.
    for (int v = 20; v <= 60; v += 2)
        Through({0x80, 60, static_cast<std::uint8_t>(v)});
    Through({0xD0, 90});
    // A note-on among the others: it must add to neither the releases nor the pressures.
    Play({100});
    EXPECT_EQ(Form1->PlayedReleases.Count(), 21u);
    EXPECT_EQ(Form1->PlayedPressures.Count(), 1u);
    EXPECT_EQ(Form1->PlayedPressures.In()[90], 1u);
    const TVelocityTable noteOn = Vel;
    InEditor(
        [] {
            // Index 1 is the release curve, 2 the pressure curve and 0 the note-on curve. As with
            // the shapes, the signal is sent by hand.
            Form2->CurveChoice->setCurrentIndex(1);
            emit Form2->CurveChoice->activated(1);
            EXPECT_NE(Touch().Summary->text().indexOf("21 "), -1) << Touch().Summary->text().toStdString();
            EXPECT_FALSE(Touch().KeysButton->isEnabled()) << "the keys are the note-on curve's";
            // The two target fields are left as they open, so the softest and hardest releases
            // land on 1 and 127.
            Touch().FitButton->click();
            EXPECT_EQ(ReleaseVel[20], 1) << "the softest release onto the first value";
            EXPECT_EQ(ReleaseVel[60], 127) << "the hardest onto the second";
            Form2->CurveChoice->setCurrentIndex(2);
            emit Form2->CurveChoice->activated(2);
            EXPECT_NE(Touch().Summary->text().indexOf("1 "), -1) << Touch().Summary->text().toStdString();
            // Back to the note-on curve, where the buttons for the keys must work again.
            Form2->CurveChoice->setCurrentIndex(0);
            emit Form2->CurveChoice->activated(0);
            EXPECT_TRUE(Touch().KeysButton->isEnabled());
        },
        Ok);
    // The note-on table is compared whole with the copy taken before the editor opened, so a
    // single changed entry would show.
    EXPECT_EQ(TVelocityTable(Vel), noteOn) << "the fit touched the release curve alone";
    EXPECT_EQ(Through({0x80, 60, 60}), (std::vector<Bytes>{{0x80, 60, 127}}));
}

} // namespace
