#pragma once
// The application object: title and help, the three windows in their fixed order, the message
// loop with posted MIDI notifications bound to it, the default display of exceptions, and the
// end of the program on SIGINT, SIGTERM or SIGHUP.

#include <QApplication>
#include <QObject>
#include <QTranslator>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class TForm1;
class TForm2;
class TAboutBox;

// Qt's own translation of its dialogs for a locale, where Qt ships one.
bool LoadQtTranslation(QTranslator& translator, const QLocale& locale);

// Exceptions never cross Qt's event dispatch: anything a handler lets through ends up here.
class KeyshaperQtApplication : public QApplication {
public:
    KeyshaperQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator qtTranslator_;
};

class TApplication : public QObject {
public:
    TApplication();
    ~TApplication() override;

    std::string Title;
    std::string HelpFile;

    // Form1, Form2 and AboutBox, in this order; a creation handler's exception is shown and
    // start-up goes on. An exception while a window's layout is built passes out.
    void CreateForms();
    void DestroyForms();
    // Shows the main window and runs the loop until Terminate; the exit status Terminate gave.
    int Run();
    void Terminate(int exitStatus = 0);

    // Runs a handler; an exception from it is shown and false returned.
    bool Guarded(const std::function<void()>& handler) noexcept;
    // The default display: a box titled with Title, critical icon, the message and its full stop
    // in the user's language ("。" in Japanese). While
    // one box is open further errors are counted, not stacked. Headless, the text goes to stderr.
    void HandleException(const std::string& message);
    // A plain notice in the same way, for what is not an error.
    void ShowNotice(const std::string& message);

    // Once Terminate was asked for: the loop ends at its next turn.
    bool Terminated() const { return terminated_; }

    // Boxes with a display, stderr without; the choice is made at start.
    void SetMessageBoxes(bool boxes) { messageBoxes_ = boxes; }
    bool MessageBoxes() const { return messageBoxes_; }

private:
    void DispatchMidiNotifications();
    void OnTerminationSignal();
    void PrintOnce(const std::string& text);

    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TAboutBox> aboutBox_;
    QSocketNotifier* postedMessages_ = nullptr;
    QSocketNotifier* signals_ = nullptr;
    bool messageBoxes_ = true;
    bool terminated_ = false;
    bool boxOpen_ = false;
    std::size_t errorsWhileBoxOpen_ = 0;
    std::string lastPrinted_;
    std::size_t repeats_ = 0;
};

extern TApplication* Application;
extern TForm1* Form1;
extern TForm2* Form2;
extern TAboutBox* AboutBox;

