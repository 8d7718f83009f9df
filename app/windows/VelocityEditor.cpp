#include "app/windows/VelocityEditor.h"
#include "app/windows/MainForm.h"

#include "app/life/Application.h"
#include "app/widgets/Controls.h"
#include "app/widgets/FittedLabel.h"
#include "app/widgets/Fonts.h"
#include "app/widgets/OnScreen.h"
#include "app/windows/CurveInterchangeActions.h"
#include "app/windows/TouchWindow.h"
#include "velocity/PlayedVelocities.h"
#include "velocity/VelocityMap.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

TForm2* Form2 = nullptr;

std::uint8_t drawing = 0;

namespace {
// The designed outer size less a 4-pixel frame on each side and a 19-pixel caption.
constexpr QSize ClientSize{TForm2::OuterSize.width() - 8, TForm2::OuterSize.height() - 23};
} // namespace

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TPaintBox::TPaintBox(TForm2& form, QWidget* parent) : QWidget(parent), form_(form)
{
    setMouseTracking(true);  // moves arrive with or without a button held
    setCursor(Qt::CrossCursor);
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Canvas = &painter;
    if (form_.pendingStroke_ >= 0)
        form_.DrawStroke(painter, std::exchange(form_.pendingStroke_, -1), form_.pendingStrokeEnd_);
    else
        Application->Guarded([this] { form_.PaintBox1Paint(this); });
    Canvas = nullptr;
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    Application->Guarded([&] { form_.PaintBox1Mousedown(this, event->pos().x(), event->pos().y()); });
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event)
{
    Application->Guarded([&] { form_.PaintBox1MouseMove(this, event->pos().x(), event->pos().y()); });
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    Application->Guarded([&] { form_.PaintBox1MouseUp(this, event->pos().x(), event->pos().y()); });
}

TForm2::TForm2()
{
    setObjectName("Form2");
    setWindowTitle(tr(" Velocity Edit"));
    setFont(SystemFont());
    resize(ClientSize);
    move(597, 269);

    // Created in this order, so the shape is painted beneath the drawing area.
    Shape1 = Place(new TShape(this), "Shape1", {39, 7, 130, 130});
    Label1 = Place(new TFittedLabel(tr("In"), this), "Label1", {96, 136, 13, 20});
    Label2 = Place(new TFittedLabel(tr("Out"), this), "Label2", {8, 64, 24, 20});
    PaintBox1 = Place(new TPaintBox(*this, this), "PaintBox1", {40, 8, 128, 128});

    auto button = [this](const char* name, const QString& text, QRect geometry) {
        auto* b = Place(new QPushButton(text, this), name, geometry);
        b->setAutoDefault(false);  // Enter is Ok wherever the focus is, not the focused button
        return b;
    };
    BitBtn1 = button("BitBtn1", tr("Ok"), {160, 160, 73, 25});
    BitBtn2 = button("BitBtn2", tr("Cancel"), {240, 160, 73, 25});
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Application->Guarded([this] { BitBtn1Click(BitBtn1); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Application->Guarded([this] { BitBtn2Click(BitBtn2); }); });

    RadioGroup1 = Place(new QGroupBox(tr("Velocity"), this), "RadioGroup1", {184, 8, 129, 113});
    RadioGroup1Items = new QButtonGroup(this);
    const QString items[] = {tr("Piano Mode"), tr("Synth Mode")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(items[i], RadioGroup1);
        item->setGeometry(8, 24 + i * 28, 113, 22);
        item->setToolTip(i == 0 ? tr("Piano: velocity 1, a touch too soft to sound on a piano, stays silent; every "
                                     "other velocity follows the curve")
                                : tr("Synth: every velocity follows the curve"));
        RadioGroup1Items->addButton(item, i);
    }
    RadioGroup1Items->button(1)->setChecked(true);  // the stored selection
    // Below the modes, inside the designed group: which of the three curves is drawn.
    CurveChoice = new QComboBox(RadioGroup1);
    CurveChoice->setObjectName("CurveChoice");
    CurveChoice->setGeometry(8, 82, 113, 24);
    CurveChoice->addItems({tr("Note-on"), tr("Release"), tr("Pressure")});
    CurveChoice->setToolTip(tr("The curve drawn here: the note-ons' velocity, the note-offs' release velocity, or "
                               "channel and key pressure"));
    CurveChoice->setAccessibleName(tr("Curve drawn"));
    connect(CurveChoice, &QComboBox::activated, this, [this](int index) { Application->Guarded([this, index] { ChooseCurve(index); }); });
    connect(RadioGroup1Items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            Application->Guarded([this] { RadioGroup1Click(RadioGroup1); });
    });

    Edit1 = Place(new QLineEdit(tr("In: 0 > Out:0"), this), "Edit1", {16, 160, 129, 25});
    // Below the mode, beside the designed controls: the window of what is played.
    TouchButton = button("TouchButton", tr("Touch && shapes…"), {184, 128, 129, 25});
    TouchButton->setToolTip(tr("What you play beside the curve, a fit of the curve to your touch, before and after "
                               "(B), and shapes to start from"));
    connect(TouchButton, &QPushButton::clicked, this, [this] { Application->Guarded([this] { OpenTouchWindow(); }); });
    screenRate_ = new QTimer(this);
    screenRate_->setInterval(33);
    connect(screenRate_, &QTimer::timeout, this, [this] { WatchPlaying(); });
    Edit1->setReadOnly(true);  // it tells where the mouse is; nothing typed there means anything
    Edit1->setAccessibleName(tr("Velocity under the mouse"));
    PaintBox1->setAccessibleName(tr("Velocity curve"));
    PaintBox1->setAccessibleDescription(tr("Input velocity from left to right, output velocity from bottom to top; "
                                           "drag to draw. Ctrl+Z undoes a stroke, Ctrl+Shift+Z redoes it. "
                                           "Right-click to import or export a point list or SFZ lines."));
    Interchange = std::make_unique<TCurveInterchangeActions>(*this, *this, [this](const QString& done) { Edit1->setText(done); });
    addActions(Interchange->Actions());
    PaintBox1->addActions(Interchange->Actions());
    PaintBox1->setContextMenuPolicy(Qt::ActionsContextMenu);

    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, RadioGroup1Items->button(1));
    setTabOrder(RadioGroup1Items->button(1), CurveChoice);
    setTabOrder(CurveChoice, TouchButton);
    setTabOrder(TouchButton, Edit1);
}

TForm2::~TForm2() = default;

int TForm2::RadioGroup1ItemIndex() const { return RadioGroup1Items->checkedId(); }

void TForm2::SetRadioGroup1ItemIndex(int index)
{
    if (QAbstractButton* item = RadioGroup1Items->button(index))
        item->setChecked(true);
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // Esc is Cancel, restoring the curve, not a plain close that would keep the drawing.
    if (event->key() == Qt::Key_Escape) {
        BitBtn2->click();
        return;
    }
    if (event->key() == Qt::Key_B && event->modifiers() == Qt::NoModifier) {
        SetBefore(!showingBefore_);
        return;
    }
    const bool redo = event->matches(QKeySequence::Redo) ||
                      (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier));
    if (redo || event->matches(QKeySequence::Undo)) {
        if (redo)
            Redo();
        else
            Undo();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event)
{
    // Undo reaches back to the curve this opening started with, no further; each curve's history
    // is its own. The editor opens on the note-on curve.
    for (std::size_t c = 0; c < undo_.size(); ++c) {
        undo_[c].clear();
        redo_[c].clear();
    }
    othersBack_ = {ReleaseVel, PressureVel};
    ChooseCurve(0);
    shapeStepOpen_ = false;
    showingBefore_ = false;
    // Opened again, it opens where it was left. The first time, a larger scale may have put its
    // designed place over the main window's strip and Panic: then it goes beside the main window.
    if (!placed_ && Form1 && Form1->StatusStrip && Form1->isVisible()) {
        const QRect strip(Form1->StatusStrip->mapToGlobal(QPoint(0, 0)), Form1->StatusStrip->size());
        if (frameGeometry().intersects(strip))
            PlaceClearOf(*this, *Form1, strip);
    }
    placed_ = true;
    KeepOnScreen(*this);
    screenRate_->start();
    QDialog::showEvent(event);
    if (std::exchange(touchOnShow_, false))
        QTimer::singleShot(0, this, [this] { Application->Guarded([this] { OpenTouchWindow(); }); });
}

void TForm2::hideEvent(QHideEvent* event)
{
    // Closed in any way but Cancel, the edited curve is the one that stays.
    SetBefore(false);
    screenRate_->stop();
    if (Touch)
        Touch->hide();
    QDialog::hideEvent(event);
}

void TForm2::ReachPanic(QAction* panic)
{
    panic_ = panic;
    addAction(panic);
    if (Touch)
        Touch->addAction(panic);
}

void TForm2::OpenTouchWindow()
{
    if (!played_)
        return;
    if (!Touch) {
        Touch = new TTouchWindow(this, *this, *played_);
        if (panic_)
            Touch->addAction(panic_);
    }
    Touch->adjustSize();
    // Where it was left, unless the editor has come over that place since.
    if (!touchPlaced_ || Touch->frameGeometry().intersects(frameGeometry()))
        PlaceBeside(*Touch, *this);
    touchPlaced_ = true;
    Touch->show();
    Touch->raise();
}

TSharedVelocityTable& TForm2::Drawn() const { return drawnCurve_ == 1 ? ReleaseVel : drawnCurve_ == 2 ? PressureVel : Vel; }

void TForm2::ChooseCurve(int index)
{
    if (index < 0 || index > 2 || drawing == 1)
        return;
    EndShapeStep();
    SetBefore(false);
    drawnCurve_ = index;
    CurveChoice->setCurrentIndex(index);
    // The mode is the note-on curve's; the touch window shows what is played of the curve drawn.
    const bool noteOn = index == 0;
    for (QAbstractButton* mode : RadioGroup1Items->buttons())
        mode->setEnabled(noteOn);
    if (playedAll_[static_cast<std::size_t>(index)])
        played_ = playedAll_[static_cast<std::size_t>(index)];
    if (Touch)
        Touch->Watch(*played_);
    markedGeneration_ = 0;
    PaintBox1->update();
}

void TForm2::BeginStep()
{
    SetBefore(false);  // what is edited is the new curve, never the one from before
    undo_[drawnCurve_].push_back(TVelocityTable(Drawn()));
    redo_[drawnCurve_].clear();
}

const TVelocityTable& TForm2::BackOf() const
{
    return drawnCurve_ == 0 ? vel_back : othersBack_[static_cast<std::size_t>(drawnCurve_ - 1)];
}

void TForm2::ApplyCurve(const TVelocityTable& curve)
{
    EndShapeStep();
    BeginStep();
    Drawn() = curve;
    PaintBox1->update();
}

void TForm2::PreviewShape(const TVelocityTable& curve)
{
    if (!shapeStepOpen_) {
        BeginStep();
        shapeStepOpen_ = true;
    }
    Drawn() = curve;
    PaintBox1->update();
}

// The keys belong to the keyboard, which the main window wires: it keeps them. Each change is a
// step of the editor's history, as a stroke is.
void TForm2::EvenOutKeys(const std::optional<TKeyCorrection>& keys)
{
    if (!Form1)
        return;
    EndShapeStep();
    undo_[0].push_back(KeysStep{Form1->KeysInUse()});
    redo_[0].clear();
    Form1->EvenOutKeys(keys);
}

std::optional<TKeyCorrection> TForm2::KeysInUse() const { return Form1 ? Form1->KeysInUse() : std::nullopt; }

void TForm2::CompareKeysAsPlayed(bool asPlayed)
{
    if (Form1)
        Form1->CompareKeysAsPlayed(asPlayed);
}

bool TForm2::Edited() const
{
    const TVelocityTable edited = showingBefore_ ? afterCurve_ : TVelocityTable(Drawn());
    return edited != BackOf();
}

void TForm2::SetBefore(bool before)
{
    if (before == showingBefore_)
        return;
    if (before) {
        afterCurve_ = Drawn();
        Drawn() = BackOf();
    } else {
        Drawn() = afterCurve_;
    }
    showingBefore_ = before;
    PaintBox1->update();
    if (Touch)
        Touch->Refresh();
}

void TForm2::WatchPlaying()
{
    if (played_ && played_->Generation() != markedGeneration_) {
        markedGeneration_ = played_->Generation();
        PaintBox1->update();
    }
    if (Touch && Touch->isVisible())
        Touch->Refresh();
}

void TForm2::DrawPlayedNotes(QPainter& canvas)
{
    if (!played_)
        return;
    std::array<TPlayedNote, MarkedNotes> recent{};
    const std::size_t n = played_->Recent(recent);
    canvas.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < n; ++i) {
        // The newest mark is the strongest.
        QColor mark(200, 40, 40);
        mark.setAlpha(static_cast<int>(60 + 195 * (i + 1) / n));
        canvas.setPen(QPen(mark, 1.5));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawEllipse(QPointF(recent[i].In, 127 - recent[i].Out), 2.5, 2.5);
    }
    canvas.setRenderHint(QPainter::Antialiasing, false);
}

void TForm2::StepHistory(std::vector<Step>& from, std::vector<Step>& to)
{
    if (drawing == 1 || from.empty())
        return;  // not in the middle of a stroke
    EndShapeStep();
    const Step step = std::move(from.back());
    from.pop_back();
    if (const auto* keys = std::get_if<KeysStep>(&step)) {
        to.push_back(KeysStep{KeysInUse()});
        if (Form1)
            Form1->EvenOutKeys(keys->keys);
        if (Touch)
            Touch->KeysChanged();
        return;
    }
    SetBefore(false);
    to.push_back(TVelocityTable(Drawn()));
    Drawn() = std::get<TVelocityTable>(step);
    PaintBox1->update();
}

void TForm2::FormCreate(QObject*)
{
    SetRadioGroup1ItemIndex(velmode == "Synth" ? 1 : 0);
    drawing = 0;
}

void TForm2::RadioGroup1Click(QObject*)
{
    if (RadioGroup1ItemIndex() == 1) {
        velmode = "Synth";
        velmodefrag = 0;
    } else {
        velmode = "Piano";
        velmodefrag = 1;
    }
}

void TForm2::PaintBox1Mousedown(QObject*, int X, int Y)
{
    drawing = 1;
    strokeRecorded_ = false;
    EndShapeStep();
    strokeX_ = std::clamp(X, 0, 127);
    strokeValue_ = 127 - std::clamp(Y, 0, 127);
}

void TForm2::PaintBox1MouseUp(QObject*, int, int)
{
    drawing = 0;
    strokeX_ = -1;
}

void TForm2::PaintBox1MouseMove(QObject*, int X, int Y)
{
    X = std::clamp(X, 0, 127);
    Y = std::clamp(Y, 0, 127);
    Edit1->setText(tr("In:%1 > Out:%2").arg(X).arg(127 - Y));
    if (drawing == 1) {
        if (!strokeRecorded_) {
            BeginStep();  // the curve as it was before this stroke
            strokeRecorded_ = true;
        }
        // The mouse reports only some of the columns a quick stroke crosses: every column from
        // the last reported one to this one gets the straight line between them.
        const int value = 127 - Y;
        const int fromX = strokeX_ < 0 ? X : strokeX_;
        const int fromValue = strokeX_ < 0 ? value : strokeValue_;
        const int span = X - fromX;
        for (int step = 0; step <= std::abs(span); ++step) {
            const int column = fromX + (span < 0 ? -step : step);
            const double along = span == 0 ? 1.0 : static_cast<double>(step) / std::abs(span);
            Drawn()[static_cast<std::size_t>(column)] =
                static_cast<std::int16_t>(std::lround(fromValue + (value - fromValue) * along));
        }
        strokeX_ = X;
        strokeValue_ = value;
        pendingStroke_ = std::min(fromX, X);
        pendingStrokeEnd_ = std::max(fromX, X);
        PaintBox1->repaint();
    }
}

namespace {
// From (0, 127 - entry 0), a line to (i, 127 - entry i) for each i from `first` to 127.
void DrawCurve(QPainter& canvas, const TSharedVelocityTable& curve, int first)
{
    canvas.setPen(QPen(Qt::black, 1));
    QPoint previous(0, 127 - curve[0]);
    for (int i = first; i < 128; ++i) {
        const QPoint next(i, 127 - curve[static_cast<std::size_t>(i)]);
        canvas.drawLine(previous, next);
        previous = next;
    }
}
} // namespace

void TForm2::DrawStroke(QPainter& canvas, int first, int last)
{
    // Columns first - 2 to last + 1 over all rows: every pixel of the old segments that met there.
    canvas.fillRect(QRect(first - 2, 0, last - first + 4, 128), Qt::white);
    DrawCurve(canvas, Drawn(), 0);
    DrawPlayedNotes(canvas);
}

// No background here: Shape1, painted beneath, supplies it.
void TForm2::PaintBox1Paint(QObject*)
{
    DrawCurve(*PaintBox1->Canvas, Drawn(), 1);
    DrawPlayedNotes(*PaintBox1->Canvas);
}

void TForm2::BitBtn1Click(QObject*) { close(); }

void TForm2::BitBtn2Click(QObject*)
{
    showingBefore_ = false;  // the curve from before is the one that stays, whichever played
    Vel = vel_back;
    ReleaseVel = othersBack_[0];
    PressureVel = othersBack_[1];
    close();
}
