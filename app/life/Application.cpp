#include "app/life/Application.h"

#include "app/life/Display.h"
#include "app/life/ProgramLog.h"
#include "app/life/ExitDeadline.h"
#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

#include <QLocale>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include <sys/eventfd.h>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {

int signalFd = -1;

} // namespace

KeyshaperQtApplication::KeyshaperQtApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Before any window or MIDI system exists, so that every text they make is in one language.
    translations_ = std::make_unique<TTranslations>();
    if (!translations_->Complete())  // a catalogue left out of an installation
        SayOnStderr(QString("no catalogue for %1 in %2: Keyshaper's own texts stay in English")
                        .arg(ProgramLocale().name(), TranslationsFolder()));
    // The desktop finds the launcher's name and icon for the window by this id (Wayland's app id).
    setDesktopFileName(DesktopFileName);
}

bool KeyshaperQtApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (Application)
            Application->HandleException(e.what());
    } catch (...) {
        if (Application)
            Application->HandleException(QCoreApplication::translate("TApplication", "Unknown error").toStdString());
    }
    return false;
}

TApplication::TApplication()
{
    Application = this;
    report_.SetBoxes(!RunningHeadless() && !OnOffscreenPlatform());
    // What a MIDI handler throws is shown here, from the window thread: that thread opens no box.
    midiThread_ = std::make_unique<TMessageThread>("keyshaper-midi", [this](const std::string& error) {
        HandleException(error.empty() ? QCoreApplication::translate("TApplication", "Unknown error").toStdString() : error);
        // A flood of them while the box was open: counted, not one box after another.
        if (MessageBoxes())
            report_.MoreCame(midiThread_->ForgetUntold());
    });
    if (PostedMessageFd() < 0)
        throw Exception(QCoreApplication::translate("TApplication", "the MIDI notifications cannot reach the program: no "
                                                                    "eventfd could be made for them")
                            .toStdString());
    postedMessages_ = new QSocketNotifier(PostedMessageFd(), QSocketNotifier::Read, this);
    connect(postedMessages_, &QSocketNotifier::activated, this, [this] { DispatchMidiNotifications(); });

    if (signalFd < 0)
        signalFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (signalFd < 0)
        throw Exception(QCoreApplication::translate("TApplication", "SIGINT and SIGTERM cannot reach the program: no "
                                                                    "eventfd could be made for them")
                            .toStdString());
    signals_ = new QSocketNotifier(signalFd, QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t ignored;
        [[maybe_unused]] const ssize_t n = ::read(signalFd, &ignored, sizeof ignored);
        EndingSignalArrived();
    });
    // main catches them from its first line; a program without that main (a test) from here.
    ExitDeadline::CatchEndingSignals();
    ExitDeadline::SetSignalFd(signalFd);
    if (ExitDeadline::SignalArrived()) {  // during start-up: the loop hears of it once it runs
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(signalFd, &one, sizeof one);
    }
    // A file-size limit then shows as a write that failed, not as a killed program.
    std::signal(SIGXFSZ, SIG_IGN);
}

TApplication::~TApplication()
{
    ExitDeadline::SetSignalFd(-1);
    DestroyForms();
    Application = nullptr;
}

void TApplication::DestroyForms()
{
    while (!forms_.empty()) {
        OwnedForm& newest = forms_.back();
        if (newest.form.get() == mainForm_) {
            mainForm_ = nullptr;
            report_.SetOwner(nullptr);
        }
        newest.form.reset();
        newest.forget();
        forms_.pop_back();
    }
}

int TApplication::Run()
{
    if (signalWhileStarting_ && !terminated_) {
        signalWhileStarting_ = false;
        EndingSignalArrived();
    }
    // Ended already, from a loop that has gone (a start-up box's): no loop is left to end.
    if (terminated_)
        return exitStatus_;
    if (mainForm_ && !startHidden_)
        mainForm_->show();
    return QApplication::exec();
}

void TApplication::Terminate(int exitStatus)
{
    terminated_ = true;
    exitStatus_ = exitStatus;
    // Every loop ends, a message box's too, so nothing can keep the program from ending.
    QMetaObject::invokeMethod(qApp, [exitStatus] { QCoreApplication::exit(exitStatus); }, Qt::QueuedConnection);
}

bool TApplication::Guarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        HandleException(e.what());
    } catch (...) {
        HandleException(QCoreApplication::translate("TApplication", "Unknown error").toStdString());
    }
    return false;
}

void TApplication::HandleException(const std::string& message) { report_.Error(EndedError(message)); }

void TApplication::ShowNotice(const std::string& message) { report_.Notice(message); }

void TApplication::DispatchMidiNotifications()
{
    // A throwing handler leaves the rest queued and the eventfd readable, so the loop comes back.
    Guarded([] { DispatchPostedMessages(); });
}

void OnMidiThread(const std::function<void()>& work)
{
    if (!Application) {
        work();
    } else if (!Application->MidiThread().CallWithin(work, MidiThreadPatience)) {
        throw EMidiThreadNotAnswering(QCoreApplication::translate("TApplication", "The MIDI system does not answer: Keyshaper's "
                                                                                  "MIDI thread, which waits on it, has not come to this "
                                                                                  "within %1 seconds. Nothing was done; try again once "
                                                                                  "it answers.")
                                          .arg(MidiThreadPatience.count())
                                          .toStdString());
    }
}

void OnMidiThreadToTheEnd(const std::function<void()>& work)
{
    if (Application)
        Application->MidiThread().Call(work);
    else
        work();
}

void TApplication::EndingSignalArrived()
{
    if (Terminated()) {
        Terminate(1);  // a second signal while ending: at once
    } else if (onSignalToClose_) {
        onSignalToClose_();
    } else if (!mainForm_ || QApplication::activeModalWidget()) {
        // Still starting: a box of the start-up closes, and the way out waits for the windows.
        signalWhileStarting_ = true;
        for (int boxes = 0; boxes < 16; ++boxes) {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->close())
                break;
        }
    } else {
        Terminate(0);
    }
}
