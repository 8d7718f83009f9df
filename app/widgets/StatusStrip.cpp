/*
 * Turns MIDI status facts, the curve in use and short messages into the texts and lights of the
 * window's bottom strip. Show compares each status with the last one shown and rewrites the labels
 * only on a difference. ShowCurve and Tell fill two stretching labels of their own, and Tell's
 * word goes again by a timer unless it is meant to stay. Flash lights one of the two activity
 * marks, and a second timer dims both together. With toStderr set, status changes and told words
 * are also written to stderr.
 */
#include "app/widgets/StatusStrip.h"
#include "app/widgets/ElidedLabel.h"
#include "app/life/ProgramLog.h"

#include "platform/sysutils/StrToInt.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// The most serious condition wins: no answer hides any trouble, and trouble hides the waiting
// state. With System "jack", Running false and Trouble empty the result is "JACK (waiting for
// it)"; a system not named here appears under its own identifier.
QString SystemName(const TMidiStatus& s)
{
    const QString name = s.System == "jack"    ? QCoreApplication::translate("TStatusStrip", "JACK")
                         : s.System == "alsa"  ? QCoreApplication::translate("TStatusStrip", "ALSA sequencer")
                         : s.System == "virtual" ? QCoreApplication::translate("TStatusStrip", "virtual cables")
                                                 : QString::fromStdString(s.System);
    if (!s.Answering)
        return QCoreApplication::translate("TStatusStrip", "%1 does not answer").arg(name);
    // Both values go in with one arg call, so a "%1" inside the trouble text stays as it is and is
    // not taken for a placeholder.
    if (!s.Trouble.empty())
        return QCoreApplication::translate("TStatusStrip", "%1: %2").arg(name, QString::fromStdString(s.Trouble));
    return s.Running ? name : QCoreApplication::translate("TStatusStrip", "%1 (waiting for it)").arg(name);
}

QString PortText(const QString& direction, const std::string& name, TMidiStatus::Port state)
{
    const QString port = QString::fromStdString(name);
    switch (state) {
    case TMidiStatus::Port::None: return QCoreApplication::translate("TStatusStrip", "%1: none chosen").arg(direction);
    case TMidiStatus::Port::Connected: return QCoreApplication::translate("TStatusStrip", "%1: %2").arg(direction, port);
    case TMidiStatus::Port::Absent: return QCoreApplication::translate("TStatusStrip", "%1: %2 (absent)").arg(direction, port);
    case TMidiStatus::Port::NotOpen: return QCoreApplication::translate("TStatusStrip", "%1: %2 (not open)").arg(direction, port);
    }
    // Reached only for a value outside the four enumerators. With no default case, the compiler
    // can warn when an enumerator is added and not handled.
    return {};
}

QLabel* Light(QWidget* parent, const char* name)
{
    auto* light = new QLabel(QString::fromUtf8("●"), parent);
    light->setObjectName(name);
    light->setEnabled(false);  // dim until traffic
    // The label's text is just a dot, so assistive tools need a name that says which activity it
    // stands for.
    light->setAccessibleName(QString(name) == "inputLight" ? QCoreApplication::translate("TStatusStrip", "input activity") : QCoreApplication::translate("TStatusStrip", "output activity"));
    return light;
}

} // namespace

TStatusStrip::TStatusStrip(QWidget* parent, bool toStderr)
    : QStatusBar(parent),
      system_(new QLabel(this)),
      input_(new TElidedLabel(this)),
      inputLight_(Light(this, "inputLight")),
      output_(new TElidedLabel(this)),
      outputLight_(Light(this, "outputLight")),
      lost_(new QLabel(this)),
      late_(new QLabel(this)),
      curve_(new TElidedLabel(this)),
      told_(new TElidedLabel(this)),
      dim_(new QTimer(this)),
      forget_(new QTimer(this)),
      toStderr_(toStderr)
{
    setObjectName("StatusStrip");
    setSizeGripEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{system_, inputLight_, input_, outputLight_, output_, lost_, late_})
        addWidget(w);
    // What the user just did and the curve take the room that is left, and no more.
    addWidget(curve_, 1);
    // Spare width is shared by these factors, 1 to 2 while both labels show: of 300 spare pixels
    // the curve gets about 100 and the told word about 200.
    addWidget(told_, 2);
    told_->setObjectName("told");
    system_->setObjectName("system");
    curve_->setObjectName("curve");
    curve_->SetElideMode(Qt::ElideMiddle);  // the name gives way before its state
    late_->setObjectName("late");
    forget_->setSingleShot(true);
    forget_->setInterval(4000);
    // A word takes room only while it is shown, so that the curve's name has the rest.
    told_->hide();
    connect(forget_, &QTimer::timeout, told_, [this] {
        told_->clear();
        told_->hide();
    });
    // One timer serves both lights, so a timeout dims whichever of them is lit.
    dim_->setSingleShot(true);
    dim_->setInterval(150);
    connect(dim_, &QTimer::timeout, this, [this] {
        inputLight_->setEnabled(false);
        outputLight_->setEnabled(false);
    });
}

void TStatusStrip::Show(const TMidiStatus& status)
{
    // A default status equals the initial shown_, so without everShown_ a first status like that
    // would leave the labels blank. The main window calls this every second, and the early return
    // keeps equal facts from being written to stderr again.
    if (everShown_ && status == shown_)
        return;
    everShown_ = true;
    shown_ = status;
    system_->setText(SystemName(status));
    input_->setText(PortText(QCoreApplication::translate("TStatusStrip", "in"), status.Input, status.InputState));
    output_->setText(PortText(QCoreApplication::translate("TStatusStrip", "out"), status.Output, status.OutputState));
    lost_->setText(QCoreApplication::translate("TStatusStrip", "lost: %1").arg(status.Lost));
    late_->setText(status.CountsLateCycles ? QCoreApplication::translate("TStatusStrip", "late cycles: %1").arg(status.LateCycles) : QString());
    late_->setToolTip(QCoreApplication::translate("TStatusStrip", "Cycles the MIDI server reported late: a note in such a cycle may be lost or repeated by the "
                         "server, whatever Keyshaper does"));
    // Shown once there were some: a count of 0 next to the losses reads as a fault of Keyshaper's.
    late_->setVisible(status.CountsLateCycles && status.LateCycles > 0);
    // Built from the labels' texts, so the line matches the strip's wording. The last separator
    // and the late text drop out together where late cycles are not counted; where they are, a
    // count of 0 is written here although its label is hidden.
    if (toStderr_)
        SayOnStderr(QString("%1 · %2 · %3 · %4%5%6")
                        .arg(SystemText(), InputText(), OutputText(), LostText(), status.CountsLateCycles ? " · " : "",
                             LateText()));
}

// An edited curve is called edited even if the keyboard brought it, because edited is tested
// before fromKeyboard. A waiting curve's name is appended to whichever text was chosen.
void TStatusStrip::ShowCurve(const QString& name, bool fromKeyboard, bool edited, const QString& waiting)
{
    QString text = name.isEmpty() ? QString()
                   : edited       ? QCoreApplication::translate("TStatusStrip", "curve: %1 (edited)").arg(name)
                   : fromKeyboard ? QCoreApplication::translate("TStatusStrip", "curve: %1 (this keyboard's)").arg(name)
                                  : QCoreApplication::translate("TStatusStrip", "curve: %1").arg(name);
    if (!waiting.isEmpty())
        text += QCoreApplication::translate("TStatusStrip", " · this keyboard's %1 waits").arg(waiting);
    if (text != curve_->text())
        curve_->setText(text);
}


void TStatusStrip::Tell(const QString& text, bool stays)
{
    told_->setText(text);
    told_->setVisible(!text.isEmpty());
    // A lasting word must stop the countdown an earlier word left running, or that timeout would
    // clear it. Otherwise start() begins the four seconds anew: a word told 3 seconds after
    // another goes 7 seconds after the first.
    if (stays)
        forget_->stop();
    else
        forget_->start();
    if (toStderr_)
        SayOnStderr(text);
}


void TStatusStrip::Untell(const QString& text)
{
    // A newer word is left alone, with its timer. Empty text matches nothing, so a caller may pass
    // a hint that was never set.
    if (text.isEmpty() || told_->text() != text)
        return;
    forget_->stop();
    told_->clear();
    told_->hide();
}

QString TStatusStrip::Told() const { return told_->text(); }

void TStatusStrip::AddButton(QAction* action)
{
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(false);  // looks like a button, as it is one
    addPermanentWidget(button);
    // The button is there while its action is: a hidden action takes no room in the strip.
    button->setVisible(action->isVisible());
    // The button is the connection's context, so the connection ends with the button and the
    // lambda never runs on a deleted one.
    connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
}

// A running timer is not restarted, so steady traffic makes the light blink instead of holding it
// lit. As the timer is shared, a light lit 100 ms after the other one goes dark 50 ms later.
void TStatusStrip::Flash(QLabel* light)
{
    light->setEnabled(true);
    if (!dim_->isActive())
        dim_->start();
}

QString TStatusStrip::SystemText() const { return system_->text(); }
QString TStatusStrip::InputText() const { return input_->text(); }
QString TStatusStrip::OutputText() const { return output_->text(); }
QString TStatusStrip::LostText() const { return lost_->text(); }
QString TStatusStrip::LateText() const { return late_->text(); }
