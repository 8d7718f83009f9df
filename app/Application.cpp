#include "app/Application.h"

#include "app/Display.h"
#include "app/ExitDeadline.h"
#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

#include <QLibraryInfo>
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

bool LoadQtTranslation(QTranslator& translator, const QLocale& locale)
{
    return translator.load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

KeyshaperQtApplication::KeyshaperQtApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Qt's own dialogs (file choosers, message box buttons) speak the user's language where Qt
    // ships a translation for it; Keyshaper's texts choose theirs themselves.
    if (LoadQtTranslation(qtTranslator_, QLocale()))
        installTranslator(&qtTranslator_);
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
            Application->HandleException("Unknown error");
    }
    return false;
}

TApplication::TApplication()
{
    Application = this;
    report_.SetBoxes(!RunningHeadless() && !OnOffscreenPlatform());
    if (PostedMessageFd() < 0)
        throw Exception("the MIDI notifications cannot reach the program: no eventfd could be made for them");
    postedMessages_ = new QSocketNotifier(PostedMessageFd(), QSocketNotifier::Read, this);
    connect(postedMessages_, &QSocketNotifier::activated, this, [this] { DispatchMidiNotifications(); });

    if (signalFd < 0)
        signalFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (signalFd < 0)
        throw Exception("SIGINT and SIGTERM cannot reach the program: no eventfd could be made for them");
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
    if (mainForm_)
        mainForm_->show();
    return QApplication::exec();
}

void TApplication::Terminate(int exitStatus)
{
    terminated_ = true;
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
        HandleException("Unknown error");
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

void TApplication::EndingSignalArrived()
{
    if (onSignalToClose_ && !terminated_)
        onSignalToClose_();
    else
        Terminate(terminated_ ? 1 : 0);  // a second signal while ending: at once
}
