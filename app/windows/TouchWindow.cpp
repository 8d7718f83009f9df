/*
 * A dialog beside the velocity editor that counts and draws what is played, and offers three ways
 * of acting on it: fitting the curve to the player's touch, making a curve from a shape, and
 * evening out single keys. Curves and key corrections are handed to editor_, which holds them;
 * this window asks it back for what plays and words its labels from the answer. Refresh is the
 * polling end: it compares the notes' generation, the curve and two flags with what was last
 * shown, and redraws on a difference. Key corrections are kept in two parts, keysFromPlaying_ and
 * the BlackAgainstWhite field, which are joined again each time one is sent. Values set by code go
 * in under a QSignalBlocker wherever the field's own handler would otherwise act on them.
 */
#include "app/windows/TouchWindow.h"
#include "app/widgets/OnScreen.h"

#include "app/life/Application.h"
#include "app/life/DataFolder.h"
#include "app/widgets/Fonts.h"
#include "app/widgets/KeyboardPicture.h"
#include "velocity/KeyCorrectionFile.h"
#include "app/windows/HistogramView.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QScreen>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What each shape's two controls mean, and where they go; a shape without a second control
// leaves it hidden.
struct ShapeControls {
    // The rows of the table below stand in the order of TTouchWindow::Shape: ShapeChosen takes a
    // row by the list's index and ShapeCurve casts the same index to the enum. A new shape needs
    // its row and its enumerator at the same position, and a case in ShapeCurve.
    const char* name;
    const char* first;
    // The start is where ShapeChosen puts the slider. It is not applied to the curve by itself:
    // Fixed velocity starts at 100, yet the curve stays as it is until the slider moves.
    int firstMin, firstMax, firstStart;
    // Null for a shape with one control; ShapeChosen then skips the three numbers after it, which
    // are zero in those rows.
    const char* second;
    int secondMin, secondMax, secondStart;
};
// Translated where they are shown.
constexpr ShapeControls shapeControls[] = {
    {QT_TRANSLATE_NOOP("TTouchWindow", "Gamma"), QT_TRANSLATE_NOOP("TTouchWindow", "Soft … hard"), -100, 100, 0,
     nullptr, 0, 0, 0},
    {QT_TRANSLATE_NOOP("TTouchWindow", "Output range"), QT_TRANSLATE_NOOP("TTouchWindow", "Lowest"), 1, 127, 1,
     QT_TRANSLATE_NOOP("TTouchWindow", "Highest"), 1, 127, 127},
    {QT_TRANSLATE_NOOP("TTouchWindow", "Offset"), QT_TRANSLATE_NOOP("TTouchWindow", "Offset"), -64, 64, 0, nullptr,
     0, 0, 0},
    {QT_TRANSLATE_NOOP("TTouchWindow", "Fixed velocity"), QT_TRANSLATE_NOOP("TTouchWindow", "Velocity"), 1, 127, 100,
     nullptr, 0, 0, 0},
    {QT_TRANSLATE_NOOP("TTouchWindow", "S-curve"), QT_TRANSLATE_NOOP("TTouchWindow", "Strength"), 0, 100, 0, nullptr,
     0, 0, 0},
    // For pressure above all: none until the key is pressed past a point, full before the end.
    {QT_TRANSLATE_NOOP("TTouchWindow", "Threshold"), QT_TRANSLATE_NOOP("TTouchWindow", "Nothing up to"), 0, 126, 0,
     nullptr, 0, 0, 0},
    {QT_TRANSLATE_NOOP("TTouchWindow", "Ceiling"), QT_TRANSLATE_NOOP("TTouchWindow", "Full from"), 1, 127, 127, nullptr,
     0, 0, 0},
};

// A slider with its value beside it, as a number.
QWidget* WithValue(QSlider* slider, QLabel* value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider, 1);
    // Room for "-100", the widest value in the table, so that the slider does not change its
    // length as digits come and go while it is dragged.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance("-100") + 4);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);
    // The label follows the slider by signal alone. Code that moves the slider with its signals
    // blocked has to set the number itself, as ShapeChosen does.
    QObject::connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setNum(v); });
    return row;
}

} // namespace

// Both editing and played are kept, not copied, so they have to outlive the window or, for played,
// be replaced through Watch. The widgets get their values first and their connections after, so
// that setting up sets off no handler; ShapeChosen comes last, when the rows it shows and hides
// exist.
TTouchWindow::TTouchWindow(QWidget* editor, TCurveEditing& editing, TPlayedVelocities& played)
    : QDialog(editor), editor_(editing), played_(&played)
{
    setObjectName("TouchWindow");
    setWindowTitle(tr("Touch and shapes"));
    setFont(SystemFont());
    // Runs a handler through Application->Guarded. The wrapper takes no arguments, so Qt drops the
    // ones a signal carries (the checked state, the new value) and the handlers read the widgets
    // instead.
    auto guarded = [](auto handler) { return [handler] { Application->Guarded(handler); }; };

    auto* playing = new QGroupBox(tr("What you play"), this);
    auto* playingLayout = new QVBoxLayout(playing);
    Histograms = new THistogramView(playing);
    playingLayout->addWidget(Histograms);
    Summary = new QLabel(playing);
    Summary->setObjectName("Summary");
    playingLayout->addWidget(Summary);
    auto* playingButtons = new QHBoxLayout;
    ClearButton = new QPushButton(tr("&Clear"), playing);
    ClearButton->setToolTip(tr("Forget the notes counted so far"));
    BeforeButton = new QPushButton(tr("&Before (B)"), playing);
    BeforeButton->setCheckable(true);
    BeforeButton->setToolTip(tr("Play through the curve as it was when the editor opened, to hear the difference; "
                                "again (or B) for the edited one"));
    playingButtons->addWidget(ClearButton);
    playingButtons->addWidget(BeforeButton);
    playingLayout->addLayout(playingButtons);

    auto* fit = new QGroupBox(tr("Fit to my touch"), this);
    auto* fitLayout = new QGridLayout(fit);
    FitFrom = new QSpinBox(fit);
    FitTo = new QSpinBox(fit);
    // From 1, not 0: in MIDI a note-on with velocity 0 means a note-off.
    for (QSpinBox* end : {FitFrom, FitTo})
        end->setRange(1, 127);
    FitFrom->setValue(1);
    FitTo->setValue(127);
    FitFrom->setAccessibleName(tr("Softest notes onto"));
    FitTo->setAccessibleName(tr("Hardest notes onto"));
    auto* fromLabel = new QLabel(tr("Softest onto"), fit);
    auto* toLabel = new QLabel(tr("hardest onto"), fit);
    fromLabel->setBuddy(FitFrom);
    toLabel->setBuddy(FitTo);
    FitButton = new QPushButton(tr("&Fit"), fit);
    FitButton->setToolTip(tr("Maps your softest notes (5th percentile) onto the first value, your hardest (95th) "
                             "onto the second, and your median onto the middle, smoothly"));
    FitStatus = new QLabel(fit);
    FitStatus->setObjectName("FitStatus");
    FitStatus->setWordWrap(true);
    fitLayout->addWidget(fromLabel, 0, 0);
    fitLayout->addWidget(FitFrom, 0, 1);
    fitLayout->addWidget(toLabel, 0, 2);
    fitLayout->addWidget(FitTo, 0, 3);
    fitLayout->addWidget(FitButton, 0, 4);
    fitLayout->addWidget(FitStatus, 1, 0, 1, 5);

    auto* shapes = new QGroupBox(tr("Shapes"), this);
    auto* shapesLayout = new QFormLayout(shapes);
    ShapeList = new QComboBox(shapes);
    // Filled in the table's order, so that an item's index is its row and its Shape alike. Sorting
    // the list would break both.
    for (const ShapeControls& shape : shapeControls)
        ShapeList->addItem(tr(shape.name));
    ShapeList->setAccessibleName(tr("Shape"));
    First = new QSlider(Qt::Horizontal, shapes);
    Second = new QSlider(Qt::Horizontal, shapes);
    FirstLabel = new QLabel(shapes);
    SecondLabel = new QLabel(shapes);
    FirstValue = new QLabel(shapes);
    FirstValue->setObjectName("FirstValue");
    SecondValue = new QLabel(shapes);
    SecondValue->setObjectName("SecondValue");
    FirstLabel->setBuddy(First);
    SecondLabel->setBuddy(Second);
    SmoothButton = new QPushButton(tr("&Smooth"), shapes);
    SmoothButton->setToolTip(tr("Evens out a hand-drawn curve"));
    shapesLayout->addRow(tr("S&hape"), ShapeList);
    shapesLayout->addRow(FirstLabel, WithValue(First, FirstValue, shapes));
    // Kept because the slider and its number have to vanish together; hiding the slider alone
    // would leave the number standing.
    secondRow_ = WithValue(Second, SecondValue, shapes);
    shapesLayout->addRow(SecondLabel, secondRow_);
    shapesLayout->addRow(SmoothButton);

    // Evening out the keys is fitting to one's touch too: in the same group, so that the window
    // stays within a small screen at scale 2.
    KeysButton = new QPushButton(tr("&Even out the keys"), fit);
    KeysButton->setToolTip(tr("Play music across the keys you use for a few minutes first, or walk the keybed at one "
                              "touch: each key is held against the touch of the notes around it, evened out, and kept "
                              "with this keyboard"));
    GuideCheck = new QCheckBox(tr("&Guide, at touch"), fit);
    GuideCheck->setToolTip(tr("For a tuner: play each key at the target touch until the strip shows it steady enough; "
                              "then Even out the keys"));
    GuideTouch = new QSpinBox(fit);
    GuideTouch->setRange(1, 127);
    GuideTouch->setValue(64);
    GuideTouch->setAccessibleName(tr("Target touch"));
    BlackAgainstWhite = new QSpinBox(fit);
    // These limits also bound what is applied: EvenOutKeys sends the field's value, and
    // TakeKeysInUse clamps to the field's minimum and maximum.
    BlackAgainstWhite->setRange(-30, 30);
    BlackAgainstWhite->setAccessibleName(tr("Black keys against white"));
    auto* blackLabel = new QLabel(tr("Blac&k keys against white"), fit);
    blackLabel->setBuddy(BlackAgainstWhite);
    KeysAsPlayedButton = new QPushButton(tr("As &played (A/B)"), fit);
    KeysAsPlayedButton->setCheckable(true);
    KeysAsPlayedButton->setToolTip(tr("Play the keys as they come for now, to hear the difference; again for the evened ones"));
    KeysClearButton = new QPushButton(tr("&No correction"), fit);
    KeysClearButton->setToolTip(tr("This keyboard plays its keys as they come from now on"));
    KeysStatus = new QLabel(fit);
    KeysStatus->setObjectName("KeysStatus");
    KeysStatus->setWordWrap(true);
    Keyboard = new TKeyboardPicture(fit);
    KeysExportButton = new QPushButton(tr("E&xport…"), fit);
    KeysExportButton->setToolTip(tr("Saves this keyboard's correction to a key file (.keys)"));
    KeysImportButton = new QPushButton(tr("&Import…"), fit);
    KeysImportButton->setToolTip(tr("Plays this keyboard with the correction of a key file (.keys)"));
    // Two short rows: the window stays narrow enough to stand beside the editor.
    auto* keysRow = new QHBoxLayout;
    keysRow->addWidget(KeysButton);
    keysRow->addWidget(KeysAsPlayedButton);
    keysRow->addWidget(KeysClearButton);
    auto* blackRow = new QHBoxLayout;
    blackRow->addWidget(blackLabel);
    blackRow->addWidget(BlackAgainstWhite);
    blackRow->addStretch();
    blackRow->addWidget(KeysExportButton);
    blackRow->addWidget(KeysImportButton);
    fitLayout->addLayout(keysRow, 2, 0, 1, 5);
    fitLayout->addLayout(blackRow, 3, 0, 1, 5);
    auto* guideRow = new QHBoxLayout;
    guideRow->addWidget(GuideCheck);
    guideRow->addWidget(GuideTouch);
    guideRow->addStretch();
    fitLayout->addLayout(guideRow, 4, 0, 1, 5);
    fitLayout->addWidget(Keyboard, 5, 0, 1, 5);
    fitLayout->addWidget(KeysStatus, 6, 0, 1, 5);

    // ArrangeGroups places them by index: 0 is the tall one that spans two rows when they stand
    // side by side.
    groups_ = {playing, fit, shapes};
    groupsLayout_ = new QGridLayout(this);
    groupsLayout_->setSizeConstraint(QLayout::SetFixedSize);  // grows with a longer fit message
    // One column to begin with; showEvent measures it against the screen through FitTheScreen.
    ArrangeGroups(false);

    connect(KeysButton, &QPushButton::clicked, this, guarded([this] { EvenOutKeys(); }));
    connect(GuideCheck, &QCheckBox::toggled, this, guarded([this] { ShowGuide(); }));
    connect(GuideTouch, &QSpinBox::valueChanged, this, guarded([this] { ShowGuide(); }));
    connect(BlackAgainstWhite, &QSpinBox::valueChanged, this, guarded([this] { MoveBlackKeys(); }));
    connect(KeysAsPlayedButton, &QPushButton::toggled, this,
            guarded([this] { editor_.CompareKeysAsPlayed(KeysAsPlayedButton->isChecked()); }));
    connect(KeysClearButton, &QPushButton::clicked, this, guarded([this] {
                keysFromPlaying_ = {};
                // Without it, setting 0 would run MoveBlackKeys, which sends the editor a
                // correction of its own just before the one below takes it away. Here nullopt
                // means no correction at all, as KeysInUse tells it.
                const QSignalBlocker still(BlackAgainstWhite);
                BlackAgainstWhite->setValue(0);
                editor_.EvenOutKeys(std::nullopt);
                ShowKeys();
                KeysStatus->setText(tr("The keys play as they come."));
            }));
    connect(KeysExportButton, &QPushButton::clicked, this, guarded([this] { ExportKeys(); }));
    connect(KeysImportButton, &QPushButton::clicked, this, guarded([this] { ImportKeys(); }));

    connect(ClearButton, &QPushButton::clicked, this, guarded([this] {
        // Counting goes on; only what was counted so far goes.
        played_->Clear();
        Refresh();
    }));
    // On clicked, not toggled: Refresh sets this button's state from the editor, and setChecked
    // emits toggled but not clicked, so the editor is not told what it has just said.
    connect(BeforeButton, &QPushButton::clicked, this, guarded([this] { editor_.SetBefore(BeforeButton->isChecked()); }));
    connect(FitButton, &QPushButton::clicked, this, guarded([this] { Fit(); }));
    // Unlike currentIndexChanged, activated comes from the user alone and also when the same shape
    // is picked again, which puts its controls back to their start.
    connect(ShapeList, &QComboBox::activated, this, guarded([this] { ShapeChosen(); }));
    for (QSlider* slider : {First, Second}) {
        connect(slider, &QSlider::valueChanged, this, guarded([this] { ShapeMoved(); }));
        // Each movement is a preview, and letting go ends the step they belong to. Arrow keys move
        // a slider without a release; ShapeChosen and hideEvent end the step as well.
        connect(slider, &QSlider::sliderReleased, this, [this] { editor_.EndShapeStep(); });
    }
    connect(SmoothButton, &QPushButton::clicked, this,
            guarded([this] { editor_.ApplyCurve(SmoothCurve(editor_.Playing())); }));
    // The editor's own keys for its history, wherever the focus is in this window.
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence::Undo);
    auto* redo = new QAction(this);
    // The platform's redo keys and Ctrl+Shift+Z, each once: on most desktops they are one key,
    // and a key bound twice is an ambiguous one that does nothing.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (const QKeySequence shiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z); !redoKeys.contains(shiftZ))
        redoKeys.append(shiftZ);
    redo->setShortcuts(redoKeys);
    for (QAction* step : {undo, redo}) {
        step->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut works only once the action is added to a widget; being its child object is
        // not enough.
        addAction(step);
    }
    connect(undo, &QAction::triggered, this, guarded([this] { editor_.Undo(); }));
    connect(redo, &QAction::triggered, this, guarded([this] { editor_.Redo(); }));
    // Ctrl+Z and its redo keys in a number field step the editor's history, as everywhere in
    // the window: a field's own undo has nothing to take back once its value is taken.
    for (QSpinBox* field : findChildren<QSpinBox*>())
        field->installEventFilter(this);
    // Enter takes a number field's value: no button is the one Enter presses, least of all
    // Clear, which throws the notes away.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Gives the sliders their labels and ranges for the first shape; until here they have Qt's
    // default range.
    ShapeChosen();
}

// In one column the groups take rows 0, 1 and 2. Side by side, the first spans rows 0 and 1 of the
// left column, with the fit at row 0 and the shapes at row 1 of the right one.
void TTouchWindow::ArrangeGroups(bool sideBySide)
{
    // Taken out before being placed anew, so that no group keeps its old cell. On the first call
    // there is nothing to take out.
    for (QWidget* group : groups_)
        groupsLayout_->removeWidget(group);
    groupsLayout_->addWidget(groups_[0], 0, 0, sideBySide ? 2 : 1, 1);
    groupsLayout_->addWidget(groups_[1], sideBySide ? 0 : 1, sideBySide ? 1 : 0);
    groupsLayout_->addWidget(groups_[2], sideBySide ? 1 : 2, sideBySide ? 1 : 0);
    sideBySide_ = sideBySide;
}

// The choice is made from the height of the single column, measured afresh at each showing, since
// the window may have moved to another screen or its words may have grown.
void TTouchWindow::FitTheScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // One column while it fits under a window manager's title bar; two beside each other when
    // the screen is too short for it (a large scale), whichever column the window was in.
    constexpr int TitleBar = 48;
    // Measured side by side, the window would look short enough, go back to one column and be too
    // tall again at the next showing.
    if (sideBySide_)
        ArrangeGroups(false);
    // Has the layout work out the new arrangement at once, so that the size hint below is not the
    // old one.
    groupsLayout_->activate();
    // With 1000 pixels available, a column of 952 stays (952 + 48 is not above 1000) and one of
    // 953 is split in two.
    const bool tooTall = sizeHint().height() + TitleBar > screen->availableGeometry().height();
    if (tooTall)
        ArrangeGroups(true);
    // Once more, for the arrangement finally chosen, before the window takes its size from it.
    groupsLayout_->activate();
    adjustSize();
}

void TTouchWindow::showEvent(QShowEvent* event)
{
    FitTheScreen();
    // Black against white moves the correction the keyboard came with: the field shows how far
    // that correction has them already.
    TakeKeysInUse();
    ShowKeys();
    // No generation is expected to have this value, so Refresh cannot take the window for up to
    // date and draws all of it.
    shownGeneration_ = ~std::uint64_t{0};
    Refresh();
    QDialog::showEvent(event);
    // Last, when the arrangement and the words have settled the window's size.
    KeepOnScreen(*this);
}

// Its words change with the curve, and the window grows with them: never past the screen's edge.
void TTouchWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Before the window is visible its position is showEvent's business.
    if (isVisible())
        KeepOnScreen(*this);
}

void TTouchWindow::hideEvent(QHideEvent* event)
{
    // Closing the window with a shape step still open would otherwise leave it open in the editor.
    editor_.EndShapeStep();
    QDialog::hideEvent(event);
}

bool TTouchWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride to the focused widget before it looks for shortcuts; a widget that
    // accepts it gets the key as plain input. Returning true keeps the event from the spin box,
    // and leaving it ignored lets the window's action have the key.
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QSpinBox*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Shift+Z is tested by itself because the platform's redo bindings need not contain
        // it; the constructor adds it to the redo action for the same reason.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)) {
            event->ignore();  // left to the window's own undo and redo
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTouchWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_B && event->modifiers() == Qt::NoModifier) {
        // The button is not touched here: Refresh sees that Before has changed and sets its check
        // mark.
        editor_.SetBefore(!editor_.Before());
        return;
    }
    QDialog::keyPressEvent(event);
}

// Takes a pointer to the new counts, which have to live as long as they are watched. The last
// fit's notes stay, and so does the key correction; the key controls are merely disabled when the
// editor draws something other than note-ons.
void TTouchWindow::Watch(TPlayedVelocities& played)
{
    played_ = &played;
    shownGeneration_ = ~std::uint64_t{0};  // shown anew
    const bool keys = editor_.DrawsNoteOns();
    for (QWidget* control : std::initializer_list<QWidget*>{KeysButton, GuideCheck, GuideTouch, BlackAgainstWhite,
                                                            KeysAsPlayedButton, KeysClearButton, Keyboard, KeysExportButton,
                                                            KeysImportButton})
        control->setEnabled(keys);
    Refresh();
}

void TTouchWindow::Refresh()
{
    // What the played notes would send through the curve that plays now: after a fit, a shape or
    // a stroke, the new one.
    const bool piano = editor_.Piano();
    const TVelocityTable playing = editor_.Playing();
    // Called at screen rate, so nothing is redrawn unless notes, curve, before/after or piano
    // differ. Anything new that the drawing depends on has to be compared here too, or it shows
    // only when one of the others changes.
    if (played_->Generation() == shownGeneration_ && editor_.Before() == shownBefore_ && playing == shownCurve_ &&
        piano == shownPiano_)
        return;
    shownGeneration_ = played_->Generation();
    // While the guide is on, the key strip and its count follow the notes as they are played.
    if (GuideCheck->isChecked())
        ShowGuide();
    shownBefore_ = editor_.Before();
    shownCurve_ = playing;
    shownPiano_ = piano;
    // "Edited" only where the curve that plays differs from the one the editor opened with.
    const bool edited = editor_.Edited();
    // The second histogram is worked out from the notes received and the curve of this moment, not
    // recorded at playing time, so notes played earlier move with each edit.
    Histograms->Show(played_->In(), SentThrough(played_->In(), playing, piano),
                     shownBefore_ ? tr("Sent through the curve from before")
                     : edited     ? tr("Sent through the edited curve")
                                  : tr("Sent through the curve in use"));
    Summary->setText(tr("%1 of the last %2 notes · playing: %3")
                         .arg(played_->Count())
                         .arg(played_->Window())
                         .arg(shownBefore_ ? tr("before") : edited ? tr("after (edited)") : tr("the curve in use")));
    BeforeButton->setChecked(shownBefore_);
    SayWhatTheCurveDoes(playing, piano);
}

// Has two jobs: rewording the last fit, and resetting the shape's sliders when the playing curve
// is not theirs. During a drag ShapeCurve is the very curve being previewed, so the sliders are
// left alone. With Before on, the playing curve says nothing about the edited one, and the sliders
// are not judged by it.
void TTouchWindow::SayWhatTheCurveDoes(const TVelocityTable& playing, bool piano)
{
    if (fitNotes_) {
        // Mapped again at each call: the three notes stay as the fit found them, while what they
        // give follows the curve that plays.
        const auto out = [&](int note) { return MappedVelocity(playing, piano, static_cast<std::uint8_t>(note)); };
        const auto& [low, median, high] = *fitNotes_;
        // Notes played or cleared since the fit are not the ones it was made from: said so.
        const QString said = played_->Generation() == fitGeneration_
                                 ? tr("Your notes %1 (soft), %2 (median), %3 (hard) now give %4, %5, %6.")
                                 : tr("At the last fit your notes were %1 (soft), %2 (median), %3 (hard); they now give %4, "
                                      "%5, %6.");
        FitStatus->setText(said.arg(low).arg(median).arg(high).arg(out(low)).arg(out(median)).arg(out(high)));
    }
    // A shape's controls that no longer make the edited curve (an undo, a stroke, a fit) go back
    // to their start, instead of naming a shape that does not play.
    if (!editor_.Before() && playing != ShapeCurve())
        ShapeChosen();
}

void TTouchWindow::Fit()
{
    TTouchFit target;
    target.OutMin = FitFrom->value();
    target.OutMax = FitTo->value();
    const TFitResult fit = FitToTouch(played_->In(), target);
    // The curve stays as it was. Forgetting the earlier fit's notes matters: with them kept, the
    // next Refresh would write over the reason shown here.
    if (!fit.Curve) {
        fitNotes_.reset();
        FitStatus->setText(tr("No fit: %1.").arg(QString::fromStdString(fit.Why)));
        return;
    }
    // Stored before the curve is applied, so that whatever redraws from then on already has the
    // notes of this fit and their generation.
    fitNotes_ = std::array<int, 3>{fit.Low, fit.Median, fit.High};
    fitGeneration_ = played_->Generation();
    editor_.ApplyCurve(*fit.Curve);
    // Said here rather than left to Refresh, which returns early when the fit gives exactly the
    // curve that is playing already.
    SayWhatTheCurveDoes(editor_.Playing(), editor_.Piano());
}

// Calibrates from the notes, sorts the keys for the message, and only then changes the correction,
// if the notes could tell the keys apart. Otherwise the picture and the message are all that
// change.
void TTouchWindow::EvenOutKeys()
{
    // Every note since counting began, not only the window's: no key of a long session falls out.
    const TKeyCalibration calibration = CalibrateKeys(played_->SinceCounting());
    const auto named = [](std::size_t key) { return QString("%1 %2").arg(TKeyboardPicture::NoteName(static_cast<int>(key))).arg(key); };
    QStringList untold, unplayed;
    int corrected = 0, even = 0, notPlayed = 0;
    for (std::size_t key = 0; key < calibration.Keys.size(); ++key) {
        const TKeyCalibration::Key& k = calibration.Keys[key];
        // A key falls in one of four cases: some notes but not enough (named as untold), enough
        // and in need of a correction, enough and even already, or no notes at all, which is left
        // to the runs below.
        if (k.Notes > 0 && !k.Enough)
            untold << named(key);
        else if (k.Enough)
            ++(!calibration.PerKey[key].None() ? corrected : even);
    }
    // Keys not played between the lowest and the highest played, in runs: they get nothing either.
    const auto played = [&](std::size_t key) { return calibration.Keys[key].Notes > 0; };
    // Bounds the played keys as lowest up to, but not including, highest. With 40, 41 and 45
    // played they are 40 and 46. With nothing played both end at the size, and the loop below does
    // not run.
    std::size_t lowest = 0, highest = calibration.Keys.size();
    while (lowest < calibration.Keys.size() && !played(lowest))
        ++lowest;
    while (highest > lowest && !played(highest - 1))
        --highest;
    // Keys outside the played range are not reported, since nobody tried them.
    for (std::size_t key = lowest; key < highest; ++key)
        if (!played(key)) {
            std::size_t last = key;
            // Stretches over neighbouring unplayed keys. With 40, 41 and 45 played, key 42 reaches
            // 44: one entry naming both ends, and three more in notPlayed.
            while (last + 1 < highest && !played(last + 1))
                ++last;
            unplayed << (last == key ? named(key) : named(key) + "–" + named(last));
            notPlayed += static_cast<int>(last - key + 1);
            // The loop's own increment then goes on at the key after the run, so no key is named
            // twice.
            key = last;
        }
    calibration_ = calibration;  // the keys that could not be told are marked
    // Returns before keysFromPlaying_ and the editor are touched, so the correction in use goes on
    // playing.
    if (!calibration.Told) {
        ShowKeys();
        KeysStatus->setText(tr("These notes cannot tell the keys apart: play music across the keys you use for a few "
                               "minutes (each key %1 times at least), then even them out again; nothing was changed.")
                                .arg(TKeyCalibration::EnoughNotes));
        return;
    }
    keysFromPlaying_ = calibration.PerKey;
    {
        // The field's handler, MoveBlackKeys, would send the correction a first time from here.
        const QSignalBlocker still(BlackAgainstWhite);
        BlackAgainstWhite->setValue(calibration.BlackAgainstWhite);
    }
    // Uses the field's value, not the measured one, so that what plays is what the field shows: a
    // measured 35 becomes 30 in the field, and 30 is applied. The message below still gives the
    // measurement.
    editor_.EvenOutKeys(WithBlackAgainstWhite(keysFromPlaying_, BlackAgainstWhite->value()));
    ShowKeys();
    QString said = tr("%1 keys evened out against the touch around them, %2 were even already; black keys %3 against "
                      "white, as measured.")
                       .arg(corrected)
                       .arg(even)
                       .arg(calibration.BlackAgainstWhite);
    if (!untold.isEmpty())
        said += " " + tr("Left as they come, too few notes or too widely spread to tell: %n key(s) (%1).", nullptr,
                         static_cast<int>(untold.size()))
                          .arg(untold.join(", "));
    if (!unplayed.isEmpty())
        said += " " + tr("Not played, left as they come: %n key(s) (%1).", nullptr, notPlayed).arg(unplayed.join(", "));
    // Notes past the capacity had no part in this result, however long the player went on.
    if (played_->CalibrationFull())
        said += " " + tr("Only the first %1 notes were counted: Clear starts the count again.")
                          .arg(TPlayedVelocities::CalibrationCapacity);
    KeysStatus->setText(said);
}

void TTouchWindow::ShowGuide()
{
    // Switched off, it redraws the picture with the last calibration and leaves the words as they
    // are.
    if (!GuideCheck->isChecked() || !played_) {
        ShowKeys();
        return;
    }
    // Shares calibration_ with EvenOutKeys, so the picture shows whichever ran last. The
    // correction is not touched: guiding measures, and evening out is left to the button.
    calibration_ = GuideKeys(played_->SinceCounting(), GuideTouch->value());
    ShowKeys();
    int played = 0, steady = 0;
    for (const TKeyCalibration::Key& k : calibration_->Keys) {
        // Each comparison adds 0 or 1. Nine steady keys among twelve played read as "9 of 12".
        played += k.Notes > 0;
        steady += k.Enough;
    }
    if (played == 0)
        KeysStatus->setText(tr("Play each key at touch %1, %2 times or more.").arg(GuideTouch->value()).arg(TKeyCalibration::EnoughNotes));
    else if (calibration_->Told)
        KeysStatus->setText(tr("Every key played (%1) is steady enough: Even out the keys.").arg(played));
    else
        KeysStatus->setText(tr("%1 of %2 keys played are steady enough; play the hatched ones again at touch %3.")
                                .arg(steady)
                                .arg(played)
                                .arg(GuideTouch->value()));
}

void TTouchWindow::MoveBlackKeys()
{
    // Starts each time from the keys without black against white, not from the correction in use,
    // so steps do not pile up: going from 3 to 5 gives 5, not 8.
    editor_.EvenOutKeys(WithBlackAgainstWhite(keysFromPlaying_, BlackAgainstWhite->value()));
    ShowKeys();
    KeysStatus->setText(tr("Black keys %1 against white.").arg(BlackAgainstWhite->value(), 0, 10));
}

// Without a correction in use the picture gets an empty one; calibration_ may be empty as well,
// before the first calibration.
void TTouchWindow::ShowKeys() { Keyboard->Show(calibration_, editor_.KeysInUse().value_or(TKeyCorrection{})); }

// The reverse of what MoveBlackKeys sends: the black keys' share goes to the field and is taken
// out of keysFromPlaying_, so that putting the two together gives the correction in use again.
void TTouchWindow::TakeKeysInUse()
{
    const TKeyCorrection inUse = editor_.KeysInUse().value_or(TKeyCorrection{});
    // Clamped to what the field can show, and only that much is taken out below. For a correction
    // of 35 the field says 30 and 30 is removed; the remainder stays with the keys instead of
    // being lost.
    const int black = std::clamp(BlackAgainstWhiteIn(inUse), BlackAgainstWhite->minimum(), BlackAgainstWhite->maximum());
    keysFromPlaying_ = WithBlackAgainstWhite(inUse, -black);
    // The field is only catching up with the editor here; its handler would send the correction
    // back as a new change.
    const QSignalBlocker still(BlackAgainstWhite);
    BlackAgainstWhite->setValue(black);
}

void TTouchWindow::KeysChanged()
{
    // Split anew, or the next move of the black keys would start from the correction that has just
    // been replaced.
    TakeKeysInUse();
    ShowKeys();
    KeysStatus->setText(editor_.KeysInUse() ? tr("The keys play with the correction of that step.")
                                            : tr("The keys play as they come."));
}

void TTouchWindow::ExportKeys()
{
    // A copy taken before the dialog opens, so the file gets the correction that was in use when
    // Export was pressed.
    const std::optional<TKeyCorrection> keys = editor_.KeysInUse();
    if (!keys) {
        KeysStatus->setText(tr("No correction to export: this keyboard plays its keys as they come."));
        return;
    }
    // Made once and kept, so later exports use the same dialog.
    if (!keysSave)
        keysSave = std::make_unique<TVelocityFileDialog>(this, TVelocityFileDialog::Kind::Save, TVelocityFileDialog::Files::Keys);
    if (!keysSave->Execute(UserCurveFolder()))
        return;
    // The words follow the writing: should it throw, they do not claim a saved file.
    SaveKeyCorrectionFile(keysSave->FileName(), *keys);
    KeysStatus->setText(tr("The correction is saved in %1.").arg(QString::fromStdString(keysSave->FileName())));
}

void TTouchWindow::ImportKeys()
{
    if (!keysOpen)
        keysOpen = std::make_unique<TVelocityFileDialog>(this, TVelocityFileDialog::Kind::Open, TVelocityFileDialog::Files::Keys);
    if (!keysOpen->Execute(UserCurveFolder()))
        return;
    // Read whole before anything changes: a bad file leaves the correction in use.
    const TKeyCorrection keys = LoadKeyCorrectionFile(keysOpen->FileName());
    // The editor gets the correction first, because KeysChanged reads it back from there for the
    // field and the picture.
    editor_.EvenOutKeys(keys);
    KeysChanged();
    // Counts the keys the file really changes; those whose shape is None play as they come.
    const auto corrected = std::count_if(keys.begin(), keys.end(), [](const TKeyShape& shape) { return !shape.None(); });
    // Replaces the words KeysChanged has just set, which speak of a step in the history.
    KeysStatus->setText(tr("%n key(s) play with the correction of %1.", nullptr, static_cast<int>(corrected))
                            .arg(QString::fromStdString(keysOpen->FileName())));
}

// Runs when a shape is picked and also from SayWhatTheCurveDoes, when the curve has moved away
// from the shape. In both cases the controls change and the curve does not.
void TTouchWindow::ShapeChosen()
{
    // Ended before the controls change, so that previews of the next shape are not counted to the
    // step of the last one.
    editor_.EndShapeStep();
    // The list's index is -1 when nothing is chosen; taken as 0, since a cast to size_t would make
    // it a huge index.
    const ShapeControls& shape = shapeControls[static_cast<std::size_t>(std::max(0, ShapeList->currentIndex()))];
    // Set without previewing: a shape writes the curve only once its control moves.
    const QSignalBlocker blockFirst(First), blockSecond(Second);
    FirstLabel->setText(tr(shape.first));
    // The range goes first, because setValue clips to the range in force: coming from the
    // S-curve's 0 to 100, Ceiling's start of 127 would end up as 100.
    First->setRange(shape.firstMin, shape.firstMax);
    First->setValue(shape.firstStart);
    // The slider's signals are blocked, so WithValue's connection does not bring the number up to
    // date.
    FirstValue->setNum(shape.firstStart);
    const bool two = shape.second != nullptr;
    SecondLabel->setVisible(two);
    secondRow_->setVisible(two);
    if (two) {
        SecondLabel->setText(tr(shape.second));
        Second->setRange(shape.secondMin, shape.secondMax);
        Second->setValue(shape.secondStart);
        SecondValue->setNum(shape.secondStart);
    }
}

TVelocityTable TTouchWindow::ShapeCurve() const
{
    // Works from the controls alone, without the curve in use, so equal settings give an equal
    // curve; SayWhatTheCurveDoes relies on that when it compares. An index of -1 matches no case
    // and reaches the last return.
    switch (static_cast<Shape>(ShapeList->currentIndex())) {
    case Shape::Gamma:
        return GammaCurve(GammaFromHardness(First->value()));
    case Shape::Range:
        return RangeCurve(First->value(), Second->value());
    case Shape::Offset:
        return OffsetCurve(First->value());
    case Shape::Fixed:
        return FixedCurve(First->value());
    case Shape::SCurve:
        return SCurve(First->value());
    case Shape::Threshold:
        return ThresholdCurve(First->value());
    case Shape::Ceiling:
        return CeilingCurve(First->value());
    }
    return GammaCurve(1.0);  // no shape chosen: the identity
}

// Either slider comes here. The curve is built whole from both controls at each movement, so a
// drag does not apply the shape on top of its own previews.
void TTouchWindow::ShapeMoved() { editor_.PreviewShape(ShapeCurve()); }
