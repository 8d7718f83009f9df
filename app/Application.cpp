#include "app/Application.h"

#include "app/AboutBox.h"
#include "app/Display.h"
#include "app/MainForm.h"
#include "app/VelocityEditor.h"
#include "platform/messages/PostedMessages.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/Messages.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/eventfd.h>
#include <unistd.h>

TApplication* Application = nullptr;
TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TAboutBox* AboutBox = nullptr;

namespace {

int signalFd = -1;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalFd, &one, sizeof one);
}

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
    messageBoxes_ = !RunningHeadless() && !OnOffscreenPlatform();
    if (PostedMessageFd() < 0)
        throw Exception("the MIDI notifications cannot reach the program: no eventfd could be made for them");
    postedMessages_ = new QSocketNotifier(PostedMessageFd(), QSocketNotifier::Read, this);
    connect(postedMessages_, &QSocketNotifier::activated, this, [this] { DispatchMidiNotifications(); });

    if (signalFd < 0)
        signalFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (signalFd < 0)
        throw Exception("SIGINT and SIGTERM cannot reach the program: no eventfd could be made for them");
    signals_ = new QSocketNotifier(signalFd, QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [this] { OnTerminationSignal(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal ends the program as SIGTERM does, settings written and devices closed.
    for (const int signal : EndingSignals)
        sigaction(signal, &action, nullptr);
    // A file-size limit then shows as a write that failed, not as a killed program.
    std::signal(SIGXFSZ, SIG_IGN);
}

TApplication::~TApplication()
{
    for (const int signal : EndingSignals)
        std::signal(signal, SIG_DFL);
    DestroyForms();
    if (repeats_ > 0)
        std::fprintf(stderr, "keyshaper: (the last message came %zu more times)\n", repeats_);
    Application = nullptr;
}

void TApplication::CreateForms()
{
    form1_ = std::make_unique<TForm1>();
    Form1 = form1_.get();
    Guarded([] { Form1->FormCreate(Form1); });
    form2_ = std::make_unique<TForm2>();
    Form2 = form2_.get();
    Guarded([] { Form2->FormCreate(Form2); });
    aboutBox_ = std::make_unique<TAboutBox>();
    AboutBox = aboutBox_.get();
}

void TApplication::DestroyForms()
{
    aboutBox_.reset();
    AboutBox = nullptr;
    form2_.reset();
    Form2 = nullptr;
    form1_.reset();
    Form1 = nullptr;
}

int TApplication::Run()
{
    if (Form1)
        Form1->show();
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

void TApplication::PrintOnce(const std::string& text)
{
    // A keyboard pouring notes into a closed output repeats one message many times a second.
    if (text == lastPrinted_) {
        ++repeats_;
        return;
    }
    if (repeats_ > 0)
        std::fprintf(stderr, "keyshaper: (the last message came %zu more times)\n", repeats_);
    repeats_ = 0;
    lastPrinted_ = text;
    std::fprintf(stderr, "keyshaper: %s\n", text.c_str());
}

void TApplication::HandleException(const std::string& message)
{
    const std::string text = EndedError(message);
    if (!messageBoxes_) {
        PrintOnce(text);
        return;
    }
    if (boxOpen_) {
        ++errorsWhileBoxOpen_;
        return;
    }
    boxOpen_ = true;
    errorsWhileBoxOpen_ = 0;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title), QString::fromStdString(text), QMessageBox::Ok,
                    Form1);
    box.exec();
    boxOpen_ = false;
    if (errorsWhileBoxOpen_ > 0)
        std::fprintf(stderr, "keyshaper: %zu more errors came while the message was shown\n", errorsWhileBoxOpen_);
}

void TApplication::ShowNotice(const std::string& message)
{
    if (!messageBoxes_) {
        PrintOnce(message);
        return;
    }
    QMessageBox box(QMessageBox::Information, QString::fromStdString(Title), QString::fromStdString(message),
                    QMessageBox::Ok, Form1);
    box.exec();
}

void TApplication::DispatchMidiNotifications()
{
    // A throwing handler leaves the rest queued and the eventfd readable, so the loop comes back.
    Guarded([] { DispatchPostedMessages(); });
}

void TApplication::OnTerminationSignal()
{
    std::uint64_t ignored;
    [[maybe_unused]] const ssize_t n = ::read(signalFd, &ignored, sizeof ignored);
    if (Form1 && !terminated_)
        Form1->CloseFromSignal();
    else
        Terminate(terminated_ ? 1 : 0);  // a second signal while ending: at once
}
