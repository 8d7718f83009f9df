/*
 * Draws a strip of keys and explains each one in a tooltip, all from a calibration and a
 * correction that may each be missing. Show stores both and works out the range of keys to draw;
 * state, colour, bar and tooltip text are derived from them again on each call. KeyRect is the one
 * source of geometry, shared by painting and by KeyAt, so the tooltip belongs to the key seen
 * under the mouse.
 */
#include "app/widgets/KeyboardPicture.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int PianoLow = 21, PianoHigh = 108;
// How many steps fill a key's bar: the size of a hot key's usual difference.
constexpr double FullBar = 24.0;

// White keys in the range before this key.
int WhitesBefore(int first, int key)
{
    // Counts from `first` up to but not including `key`, so a black key gets the number of whites
    // to its left, its own neighbour included.
    int whites = 0;
    for (int k = first; k < key; ++k)
        whites += !BlackKey(static_cast<std::size_t>(k));
    return whites;
}

} // namespace

TKeyboardPicture::TKeyboardPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName("KeyboardPicture");
    setAccessibleName(tr("The keys: green evened out, marked too few notes"));
    setMouseTracking(true);
}

void TKeyboardPicture::Show(const std::optional<TKeyCalibration>& calibration, const std::optional<TKeyCorrection>& inUse)
{
    calibration_ = calibration;
    inUse_ = inUse;
    first_ = PianoLow;
    last_ = PianoHigh;
    // State reads the two members stored above, so they must be set before this loop. The range
    // starts as the piano's and can only widen.
    for (int key = 0; key < 128; ++key)
        if (State(static_cast<std::size_t>(key)) != KeyState::NotPlayed) {
            first_ = std::min(first_, key);
            last_ = std::max(last_, key);
        }
    // A range begins and ends on a white key, so that no black key hangs over an edge.
    while (first_ > 0 && BlackKey(static_cast<std::size_t>(first_)))
        --first_;
    // Key 109 (C#) as the last key moves the end to 110 (D). The bound keeps the index within the
    // 128 keys.
    while (last_ < 127 && BlackKey(static_cast<std::size_t>(last_)))
        ++last_;
    update();
}

// The correction in use wins over the calibration's proposal, which is shown only while none is in
// use.
TKeyShape TKeyboardPicture::Shape(std::size_t key) const
{
    if (inUse_)
        return (*inUse_)[key];
    return calibration_ ? calibration_->Proposed[key] : TKeyShape{};
}

int TKeyboardPicture::Steps(std::size_t key) const { return KeyStepsAtMiddle(Shape(key)); }

// Too few notes comes before any correction: a key that was played but could not be judged is
// marked even when a correction is in use for it.
TKeyboardPicture::KeyState TKeyboardPicture::State(std::size_t key) const
{
    if (calibration_) {
        const TKeyCalibration::Key& k = calibration_->Keys[key];
        if (k.Notes > 0 && !k.Enough)
            return KeyState::TooFew;
        if (k.Enough)
            return !Shape(key).None() ? KeyState::Corrected : KeyState::Even;
    }
    // Reached without a calibration, or for a key it has no notes of; such a key can still have a
    // correction.
    return !Shape(key).None() ? KeyState::Corrected : KeyState::NotPlayed;
}

QString TKeyboardPicture::NoteName(int key)
{
    // Key 21 gives index 9 and octave 21 / 12 - 1 = 0, so "A0".
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return QString("%1%2").arg(names[key % 12]).arg(key / 12 - 1);
}

QString TKeyboardPicture::Describe(std::size_t key) const
{
    const QString name = tr("Key %1 (%2)").arg(key).arg(NoteName(static_cast<int>(key)));
    const int steps = Steps(key);
    QString correction = steps == 0 ? tr("plays as it comes")
                                    : steps < 0 ? tr("plays %1 softer").arg(-steps) : tr("plays %1 louder").arg(steps);
    // A slope of 1000 thousandths is 1 and is left unsaid.
    if (const TKeyShape shape = Shape(key); shape.Line() && shape.SlopeThousandths != 1000)
        correction += tr(", slope %1").arg(shape.Slope(), 0, 'f', 2);
    if (calibration_) {
        const TKeyCalibration::Key& k = calibration_->Keys[key];
        // State's TooFew covers two cases that are told apart here: too few judged notes, then,
        // below, enough of them but spread too widely. tr fills %n from the count; the numbered
        // places are filled by arg afterwards.
        if (k.Notes > 0 && k.Judged < TKeyCalibration::EnoughNotes)
            return tr("%1: played %n time(s), too few against the touch around them to judge (at least %2); %3", nullptr,
                      static_cast<int>(k.Notes))
                .arg(name)
                .arg(TKeyCalibration::EnoughNotes)
                .arg(correction);
        if (k.Notes > 0 && !k.Enough)
            return tr("%1: played %n time(s), spread too widely to judge (%2 steps); %3", nullptr, static_cast<int>(k.Notes))
                .arg(name)
                .arg(k.Spread, 0, 'f', 1)
                .arg(correction);
        if (k.Enough)
            return tr("%1: played %n time(s), %2 steps against the touch around it (spread %3); %4", nullptr,
                      static_cast<int>(k.Notes))
                .arg(name)
                .arg(k.Offset, 0, 'f', 1)
                .arg(k.Spread, 0, 'f', 1)
                .arg(correction);
    }
    return tr("%1: not played; %2").arg(name, correction);
}

// White keys share the width equally; a black key is 0.6 of a white one wide and centred on the
// line between its neighbours. With 52 whites (keys 21 to 108) in 365 pixels a white key is 364 /
// 52 = 7 wide, and key 22, with one white before it, runs from 7 - 2.1 = 4.9 to 9.1. The pixel
// taken off width and height keeps the outline inside the widget.
QRectF TKeyboardPicture::KeyRect(int key) const
{
    const int whites = WhitesBefore(first_, last_ + 1);
    const double white = static_cast<double>(width() - 1) / std::max(1, whites);
    const double x = WhitesBefore(first_, key) * white;
    if (!BlackKey(static_cast<std::size_t>(key)))
        return {x, 0, white, static_cast<double>(height() - 1)};
    return {x - white * 0.3, 0, white * 0.6, (height() - 1) * 0.6};
}

// Tries the keys in the reverse of the painting order, black before white. On an edge shared by
// two white keys the lower one is found first.
int TKeyboardPicture::KeyAt(QPoint point) const
{
    // Black keys lie on top.
    for (const bool black : {true, false})
        for (int key = first_; key <= last_; ++key)
            if (BlackKey(static_cast<std::size_t>(key)) == black && KeyRect(key).contains(point))
                return key;
    return -1;
}

void TKeyboardPicture::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // White keys first, so that the black ones are painted over them.
    for (const bool black : {false, true})
        for (int key = first_; key <= last_; ++key) {
            const auto k = static_cast<std::size_t>(key);
            if (BlackKey(k) != black)
                continue;
            const QRectF rect = KeyRect(key);
            QColor fill = black ? QColor(40, 40, 40) : QColor(250, 250, 250);
            Qt::BrushStyle pattern = Qt::SolidPattern;
            switch (State(k)) {
            case KeyState::NotPlayed: break;
            case KeyState::TooFew:
                fill = QColor(230, 140, 20);
                pattern = Qt::BDiagPattern;
                break;
            case KeyState::Even: fill = black ? QColor(40, 110, 60) : QColor(170, 225, 180); break;
            case KeyState::Corrected: fill = black ? QColor(20, 90, 40) : QColor(120, 200, 140); break;
            }
            canvas.setPen(QColor(90, 90, 90));
            // The plain key goes down first because the hatching of TooFew leaves gaps, and the
            // key's own colour has to show through them.
            canvas.setBrush(black ? QColor(40, 40, 40) : QColor(250, 250, 250));
            canvas.drawRect(rect);
            canvas.setBrush(QBrush(fill, pattern));
            canvas.drawRect(rect);
            // The correction as a bar from the key's foot: blue louder, red softer.
            if (const int steps = Steps(k); steps != 0) {
                // At most 0.8 of the key's height, reached at 24 steps and held beyond. On a white
                // key 17 high, 12 steps give 0.5 * 17 * 0.8 = 6.8 pixels.
                const double length = std::min(1.0, std::abs(steps) / FullBar) * rect.height() * 0.8;
                const QRectF bar(rect.center().x() - rect.width() * 0.2, rect.bottom() - length, rect.width() * 0.4, length);
                canvas.fillRect(bar, steps > 0 ? QColor(40, 80, 220) : QColor(210, 40, 40));
            }
        }
}

bool TKeyboardPicture::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const int key = KeyAt(help->pos()); key >= 0)
            QToolTip::showText(help->globalPos(), Describe(static_cast<std::size_t>(key)), this);
        else
            QToolTip::hideText();
        // Handled here in both cases, so QWidget's own tooltip handling does not run as well.
        return true;
    }
    return QWidget::event(event);
}
