/*
 * Builds the dialog that shows how the player's notes are spread and offers ways to change the
 * curve: a fit to those notes, preset shapes and smoothing. The notes are read from the shared
 * TPlayedVelocities, while changes to the curve go through the TCurveEditing interface. Slider
 * moves are previews that belong to one step until EndShapeStep is called; a fit or a smoothing is
 * applied at once. Refresh must be called again for the display to follow new notes, and it
 * redraws only when something has changed.
 */
#include "app/TouchWindow.h"

#include "app/Application.h"
#include "app/Fonts.h"
#include "app/HistogramView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// What each shape's two controls mean, and where they go; a shape without a second control
// leaves it hidden.
struct ShapeControls {
    const char* name;
    const char* first;
    int firstMin, firstMax, firstStart;
    const char* second;
    int secondMin, secondMax, secondStart;
};
// The row order is a contract: the list is filled from these rows, ShapeChosen indexes them by the
// list's position, and ShapeCurve casts that same position to Shape. A row added or moved here
// needs the same change in the enum.
constexpr ShapeControls shapeControls[] = {
    {"Gamma", "Soft … hard", -100, 100, 0, nullptr, 0, 0, 0},
    {"Output range", "Lowest", 1, 127, 1, "Highest", 1, 127, 127},
    {"Offset", "Offset", -64, 64, 0, nullptr, 0, 0, 0},
    {"Fixed velocity", "Velocity", 1, 127, 100, nullptr, 0, 0, 0},
    {"S-curve", "Strength", 0, 100, 0, nullptr, 0, 0, 0},
};

} // namespace

TTouchWindow::TTouchWindow(QWidget* editor, TCurveEditing& editing, TPlayedVelocities& played)
    : QDialog(editor), editor_(editing), played_(played)
{
    setObjectName("TouchWindow");
    setWindowTitle("Touch and shapes");
    setFont(SystemFont());
    // Wraps a handler so that what it throws ends in the application's error report instead of
    // passing through Qt's signal delivery.
    auto guarded = [](auto handler) { return [handler] { Application->Guarded(handler); }; };

    auto* playing = new QGroupBox("What you play", this);
    auto* playingLayout = new QVBoxLayout(playing);
    Histograms = new THistogramView(playing);
    playingLayout->addWidget(Histograms);
    Summary = new QLabel(playing);
    Summary->setObjectName("Summary");
    playingLayout->addWidget(Summary);
    auto* playingButtons = new QHBoxLayout;
    ClearButton = new QPushButton("&Clear", playing);
    ClearButton->setToolTip("Forget the notes counted so far");
    BeforeButton = new QPushButton("&Before (B)", playing);
    BeforeButton->setCheckable(true);
    BeforeButton->setToolTip("Play through the curve as it was when the editor opened, to hear the difference; "
                             "again (or B) for the edited one");
    playingButtons->addWidget(ClearButton);
    playingButtons->addWidget(BeforeButton);
    playingLayout->addLayout(playingButtons);

    auto* fit = new QGroupBox("Fit to my touch", this);
    auto* fitLayout = new QGridLayout(fit);
    FitFrom = new QSpinBox(fit);
    FitTo = new QSpinBox(fit);
    // Starts at 1 because a MIDI note-on with velocity 0 means note-off.
    for (QSpinBox* end : {FitFrom, FitTo})
        end->setRange(1, 127);
    FitFrom->setValue(1);
    FitTo->setValue(127);
    FitFrom->setAccessibleName("Softest notes onto");
    FitTo->setAccessibleName("Hardest notes onto");
    auto* fromLabel = new QLabel("Softest onto", fit);
    auto* toLabel = new QLabel("hardest onto", fit);
    fromLabel->setBuddy(FitFrom);
    toLabel->setBuddy(FitTo);
    FitButton = new QPushButton("&Fit", fit);
    FitButton->setToolTip("Maps your softest notes (5th percentile) onto the first value, your hardest (95th) onto "
                          "the second, and your median onto the middle, smoothly");
    FitStatus = new QLabel(fit);
    FitStatus->setObjectName("FitStatus");
    FitStatus->setWordWrap(true);
    fitLayout->addWidget(fromLabel, 0, 0);
    fitLayout->addWidget(FitFrom, 0, 1);
    fitLayout->addWidget(toLabel, 0, 2);
    fitLayout->addWidget(FitTo, 0, 3);
    fitLayout->addWidget(FitButton, 0, 4);
    fitLayout->addWidget(FitStatus, 1, 0, 1, 5);

    auto* shapes = new QGroupBox("Shapes", this);
    auto* shapesLayout = new QFormLayout(shapes);
    ShapeList = new QComboBox(shapes);
    for (const ShapeControls& shape : shapeControls)
        ShapeList->addItem(shape.name);
    ShapeList->setAccessibleName("Shape");
    First = new QSlider(Qt::Horizontal, shapes);
    Second = new QSlider(Qt::Horizontal, shapes);
    FirstLabel = new QLabel(shapes);
    SecondLabel = new QLabel(shapes);
    FirstLabel->setBuddy(First);
    SecondLabel->setBuddy(Second);
    SmoothButton = new QPushButton("&Smooth", shapes);
    SmoothButton->setToolTip("Evens out a hand-drawn curve");
    shapesLayout->addRow("S&hape", ShapeList);
    shapesLayout->addRow(FirstLabel, First);
    shapesLayout->addRow(SecondLabel, Second);
    shapesLayout->addRow(SmoothButton);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // grows with a longer fit message
    layout->addWidget(playing);
    layout->addWidget(fit);
    layout->addWidget(shapes);

    connect(ClearButton, &QPushButton::clicked, this, guarded([this] {
        // Counting goes on; only what was counted so far goes.
        played_.Clear();
        Refresh();
    }));
    // A checkable button has already toggled when clicked is emitted, so isChecked() is the state
    // the user just asked for.
    connect(BeforeButton, &QPushButton::clicked, this, guarded([this] { editor_.SetBefore(BeforeButton->isChecked()); }));
    connect(FitButton, &QPushButton::clicked, this, guarded([this] { Fit(); }));
    // activated comes from the user's picks only, and also when the same shape is picked again,
    // which puts its sliders back to their start values.
    connect(ShapeList, &QComboBox::activated, this, guarded([this] { ShapeChosen(); }));
    for (QSlider* slider : {First, Second}) {
        // A drag sends many previews and one release, which closes them as a single step. Keys
        // move a slider without a release; such a step is closed by ShapeChosen or hideEvent.
        connect(slider, &QSlider::valueChanged, this, guarded([this] { ShapeMoved(); }));
        connect(slider, &QSlider::sliderReleased, this, [this] { editor_.EndShapeStep(); });
    }
    // Works on the curve in use, so each press smooths the result of the one before.
    connect(SmoothButton, &QPushButton::clicked, this,
            guarded([this] { editor_.ApplyCurve(SmoothCurve(Vel)); }));
    // Filling the list selected its first row without emitting activated, so labels, ranges and
    // the second slider's visibility are set up here.
    ShapeChosen();
}

void TTouchWindow::showEvent(QShowEvent* event)
{
    // The all-ones value stands for "nothing shown yet", so the Refresh that follows does not
    // return early on an unchanged generation.
    shownGeneration_ = ~std::uint64_t{0};
    Refresh();
    QDialog::showEvent(event);
}

void TTouchWindow::hideEvent(QHideEvent* event)
{
    // A step begun with the keys must not stay open once the window is gone.
    editor_.EndShapeStep();
    QDialog::hideEvent(event);
}

void TTouchWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a plain B switches, so combinations such as Alt+B stay with the button's mnemonic and
    // the base class. The button's checked state is brought in line by Refresh.
    if (event->key() == Qt::Key_B && event->modifiers() == Qt::NoModifier) {
        editor_.SetBefore(!editor_.Before());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTouchWindow::Refresh()
{
    // Makes frequent calls cheap: with no change in the counted notes or in the before/after
    // choice, nothing is redrawn.
    if (played_.Generation() == shownGeneration_ && editor_.Before() == shownBefore_)
        return;
    shownGeneration_ = played_.Generation();
    shownBefore_ = editor_.Before();
    Histograms->Show(played_, shownBefore_ ? "Sent through the curve from before" : "Sent through the edited curve");
    Summary->setText(QString("%1 of the last %2 notes · playing: %3")
                         .arg(played_.Count())
                         .arg(played_.Window())
                         .arg(shownBefore_ ? "before" : "after (edited)"));
    BeforeButton->setChecked(shownBefore_);
}

void TTouchWindow::Fit()
{
    TTouchFit target;
    target.OutMin = FitFrom->value();
    target.OutMax = FitTo->value();
    const TFitResult fit = FitToTouch(played_.In(), target);
    // Without a curve the edited one is left untouched and the reason is shown instead.
    if (!fit.Curve) {
        FitStatus->setText("No fit: " + QString::fromStdString(fit.Why) + ".");
        return;
    }
    editor_.ApplyCurve(*fit.Curve);
    // The middle value is an integer division: 1 and 127 give 64, 20 and 101 give 60.
    FitStatus->setText(QString("Your notes %1 (soft), %2 (median), %3 (hard) now give %4, %5, %6.")
                           .arg(fit.Low)
                           .arg(fit.Median)
                           .arg(fit.High)
                           .arg(FitFrom->value())
                           .arg((FitFrom->value() + FitTo->value()) / 2)
                           .arg(FitTo->value()));
}

void TTouchWindow::ShapeChosen()
{
    // Closes the previous shape's step first, so that previews of the new shape do not join it.
    editor_.EndShapeStep();
    // With no selection the index is -1, which max turns into the first row.
    const ShapeControls& shape = shapeControls[static_cast<std::size_t>(std::max(0, ShapeList->currentIndex()))];
    // Set without previewing: a shape writes the curve only once its control moves.
    const QSignalBlocker blockFirst(First), blockSecond(Second);
    FirstLabel->setText(shape.first);
    // The range must come before the value, since setValue clamps to the current range: going from
    // Offset to Fixed velocity, a start of 100 would otherwise be cut to 64.
    First->setRange(shape.firstMin, shape.firstMax);
    First->setValue(shape.firstStart);
    // A hidden second slider keeps its old range and value; that does no harm because ShapeCurve
    // reads it for Range alone.
    const bool two = shape.second != nullptr;
    SecondLabel->setVisible(two);
    Second->setVisible(two);
    if (two) {
        SecondLabel->setText(shape.second);
        Second->setRange(shape.secondMin, shape.secondMax);
        Second->setValue(shape.secondStart);
    }
}

TVelocityTable TTouchWindow::ShapeCurve() const
{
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
    }
    return GammaCurve(1.0);  // no shape chosen: the identity
}

// The curve is computed afresh from the slider positions, not from the previous preview, so moves
// do not add up: reaching 20 by way of 10 gives the same curve as going straight to 20.
void TTouchWindow::ShapeMoved() { editor_.PreviewShape(ShapeCurve()); }
