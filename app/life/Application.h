#pragma once
// The application object: title and help, the three windows in their fixed order, the window
// thread's message loop with the posted notifications bound to it, the MIDI thread, the default
// display of exceptions, and the end of the program on SIGINT, SIGTERM or SIGHUP.

#include "app/life/ErrorReport.h"
#include "app/life/SessionClient.h"
#include "app/life/Translations.h"
#include "platform/messages/MessageThread.h"

#include <QApplication>
#include <QObject>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// The launcher's file name without ".desktop", which the AppStream file names as launchable.
inline constexpr const char* DesktopFileName = "keyshaper";

// Exceptions never cross Qt's event dispatch: anything a handler lets through ends up here.
class KeyshaperQtApplication : public QApplication {
public:
    KeyshaperQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::unique_ptr<TTranslations> translations_;
};

class TApplication : public QObject {
public:
    TApplication();
    ~TApplication() override;

    std::string Title;
    std::string HelpFile;

    // Creates a window and points the program-wide reference at it; the first one created is the
    // main window. A creation handler's exception is shown and start-up goes on; an exception
    // while the window's layout is built passes out.
    template <class TForm>
    void CreateForm(TForm*& reference);
    // The windows, newest first.
    void DestroyForms();
    // Shows the main window and runs the loop until Terminate; the exit status Terminate gave.
    int Run();
    void Terminate(int exitStatus = 0);

    // What SIGINT, SIGTERM or SIGHUP asks for once: the main window's way out. Without one the
    // loop just ends.
    void SetOnSignalToClose(std::function<void()> close) { onSignalToClose_ = std::move(close); }
    // What the loop does when SIGINT, SIGTERM or SIGHUP came (the signal itself has started the
    // bound on the way out): the close action once, the end at once for a second signal.
    void EndingSignalArrived();

    // The thread whose loop handles the MIDI components' notifications and makes every call into
    // the MIDI system: no note waits for the windows.
    TMessageThread& MidiThread() { return *midiThread_; }

    // Runs a handler; an exception from it is shown and false returned.
    bool Guarded(const std::function<void()>& handler) noexcept;
    // The default display: a box titled with Title, critical icon, the message and its full stop
    // in the user's language ("。" in Japanese). Headless, the text goes to stderr.
    void HandleException(const std::string& message);
    // A plain notice in the same way, for what is not an error.
    void ShowNotice(const std::string& message);

    // Once Terminate was asked for: the loop ends at its next turn.
    bool Terminated() const { return terminated_; }

    // Under a session server: its client and what it opened; none without one.
    struct TSession {
        std::unique_ptr<TSessionClient> Client;
        TSessionClient::Opened Opened;
    };
    void JoinSession(TSession session) { session_ = std::move(session); }
    TSession* Session() { return session_.Client ? &session_ : nullptr; }
    // The main window starts hidden (a session that saved it hidden).
    void StartHidden() { startHidden_ = true; }

    // Boxes with a display, stderr without; the choice is made at start.
    void SetMessageBoxes(bool boxes) { report_.SetBoxes(boxes); }
    bool MessageBoxes() const { return report_.Boxes(); }

private:
    struct OwnedForm {
        std::unique_ptr<QWidget> form;
        std::function<void()> forget;  // the program-wide reference set back to none
    };

    void DispatchMidiNotifications();

    // First, so that it ends last: the windows' components close through it.
    std::unique_ptr<TMessageThread> midiThread_;
    std::vector<OwnedForm> forms_;
    QWidget* mainForm_ = nullptr;
    QSocketNotifier* postedMessages_ = nullptr;
    QSocketNotifier* signals_ = nullptr;
    std::function<void()> onSignalToClose_;
    bool terminated_ = false;
    TSession session_;
    bool startHidden_ = false;
    int exitStatus_ = 0;
    // A signal that came while the windows were being made (a box of theirs open, or none yet):
    // the way out runs once they are there.
    bool signalWhileStarting_ = false;
    TErrorReport report_{Title};
};

extern TApplication* Application;

// The MIDI thread did not come to the work within the bound: it is held inside the MIDI system
// (a server that stopped answering). The work was not done.
class EMidiThreadNotAnswering : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long the window waits for the MIDI thread to begin a piece of work.
inline constexpr std::chrono::seconds MidiThreadPatience{5};

// Runs the work on the MIDI thread and waits for it; what it throws is thrown here. Throws
// EMidiThreadNotAnswering, the work withdrawn undone, when the thread has not begun it within
// MidiThreadPatience. Without an application (a window made alone), on the calling thread.
void OnMidiThread(const std::function<void()>& work);
// The same without a bound, for the end, where the work must be done whatever it takes (the
// exit bound ends the program if it never is).
void OnMidiThreadToTheEnd(const std::function<void()>& work);

template <class TForm>
void TApplication::CreateForm(TForm*& reference)
{
    auto form = std::make_unique<TForm>();
    reference = form.get();
    if (!mainForm_) {
        mainForm_ = form.get();
        report_.SetOwner(mainForm_);
    }
    forms_.push_back({std::move(form), [&reference] { reference = nullptr; }});
    if constexpr (requires { reference->FormCreate(reference); })
        Guarded([&reference] { reference->FormCreate(reference); });
}
