// tapbox: Keyshaper's program.
#include "app/life/Application.h"
#include "app/life/ProgramLog.h"
#include "app/life/CommandLine.h"
#include "app/life/DataFolder.h"
#include "app/life/Display.h"
#include "app/windows/Forms.h"
#include "app/life/ExitDeadline.h"
#include "app/life/QtRuntimeFolder.h"
#include "app/life/SingleInstance.h"
#include "platform/midi/MidiApi.h"
#include "platform/profile/IniFile.h"
#include "platform/sysutils/StrToInt.h"

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

QtMessageHandler qtsOwnHandler = nullptr;

// What Qt says while the application starts, held until the program knows whether it has a
// display: without one, Keyshaper's own line comes first and Qt's lines about the display it
// could not open go (the program's line says it); the rest follow as Qt said them.
struct HeldLine {
    QtMsgType type;
    QByteArray category;
    QString message;
};
std::vector<HeldLine> heldLines;
bool holdingLines = false;

// Qt's offscreen platform warns of a window hint it cannot honour, at every start without a
// display; it says nothing the user can act on.
void QuietOffscreenHints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (holdingLines && type != QtFatalMsg) {
        heldLines.push_back({type, context.category, message});
        return;
    }
    if (holdingLines) {  // Qt ends the program after this one: what it said before goes first
        holdingLines = false;
        for (const HeldLine& line : heldLines)
            if (qtsOwnHandler)
                qtsOwnHandler(line.type, QMessageLogContext(nullptr, 0, nullptr, line.category.constData()),
                              QString::fromStdString(PrintableText(line.message.toStdString())));
    }
    // Qt's lines name files and settings from outside too: their control characters are shown,
    // as the program's own are, not sent to the terminal.
    if (qtsOwnHandler)
        qtsOwnHandler(type, context, QString::fromStdString(PrintableText(message.toStdString())));
}

void ReleaseHeldLines(bool withoutTheDisplaysOwn)
{
    holdingLines = false;
    for (const HeldLine& line : heldLines) {
        if (withoutTheDisplaysOwn && line.category.startsWith("qt.qpa"))
            continue;
        const QMessageLogContext context(nullptr, 0, nullptr, line.category.constData());
        QuietOffscreenHints(line.type, context, line.message);
    }
    heldLines.clear();
}

} // namespace

int main(int argc, char** argv)
{
    // From the first line a signal ends the program within its bound, whatever start-up is
    // waiting for.
    ExitDeadline::CatchEndingSignals();
    if (const std::optional<int> answered = AnswerCommandLine({argv, static_cast<std::size_t>(argc)}, stdout, stderr))
        return *answered;
    // The settings, the curves folder and Qt find the home through HOME: without it (env -i, a
    // service), the password database's, and never the folder the program was started in, which
    // someone else may own.
    if (const std::string home = UsersHome(); home.empty()) {
        std::fprintf(stderr, "tapbox: no home folder: HOME is not set to an absolute path and the password database "
                             "has no home for uid %u; set HOME to your home folder\n",
                     static_cast<unsigned>(::getuid()));
        return 1;
    } else if (const char* given = std::getenv("HOME"); !given || given != home) {
        ::setenv("HOME", home.c_str(), 1);
    }
    // Under a session server the session names the settings folder and the MIDI client, so it is
    // joined before anything reads the one or makes the other.
    std::optional<TApplication::TSession> session;
    const auto said = [](const std::string& text) { SayOnStderr(text); };
    if (std::unique_ptr<TSessionClient> client = TSessionClient::FromEnvironment(argv[0], said)) {
        if (const std::optional<TSessionClient::Opened> opened = client->Join(SessionPatience, said)) {
            std::error_code made;
            std::filesystem::create_directories(opened->Path, made);
            if (made) {
                const std::string why = "cannot make the session folder " + PrintableText(opened->Path) + ": " + made.message();
                client->AnswerOpen(why);
                said(why);
                return 1;
            }
            UseSettingsFolder(opened->Path);
            UseSessionFolder(opened->Path);
            UseMidiClientName(opened->ClientId);
            session = TApplication::TSession{std::move(client), *opened};
        }
    }
    // A file-size limit makes a write fail instead of killing the program, from the first line
    // anything (Qt included) prints.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without a display the program runs unseen, filtering on the saved settings.
    const bool headless = RunningHeadless();
    if (headless)
        TellRunningHeadless("no display", SettingsFolder());
    // Before Qt is given one below: the lock goes to the settings folder when the user has none.
    const std::string usersRuntimeFolder = UsersRuntimeFolder();
    const QtRuntimeFolder qtRuntime;
    const bool offscreenChosen = qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen";
    ChooseDisplayPlatforms();
    qtsOwnHandler = qInstallMessageHandler(QuietOffscreenHints);
    holdingLines = true;
    KeyshaperQtApplication qtApplication(argc, argv);
    const bool displayLost = !headless && OnOffscreenPlatform() && !offscreenChosen;
    if (displayLost)
        TellRunningHeadless("the display " + NamedDisplays() + " cannot be opened", SettingsFolder());
    ReleaseHeldLines(displayLost);
    try {
        TApplication application;
        application.Title = "Keyshaper";
        QApplication::setApplicationName("Keyshaper");
        application.HelpFile = HelpFile();
        // Before any device opens: a second program would wire itself to the same ports.
        const SingleInstance instance(SettingsFolder(), usersRuntimeFolder);
        if (instance.HeldByAnother()) {
            application.ShowNotice(SingleInstance::HeldByAnotherText(SettingsFolder()));
            return 1;
        }
        if (!instance.Held()) {
            application.HandleException(instance.ProblemText());
            return 1;
        }
        if (session)
            application.JoinSession(std::move(*session));
        CreateKeyshaperForms(application);
        ExitDeadline::SetStage(ExitDeadline::Stage::Running);
        const int status = application.Run();
        ExitDeadline::SetStage(ExitDeadline::Stage::Ending);
        // Closing the windows and the MIDI client may wait on a server that no longer answers.
        ExitDeadline::Arm(status);
        return status;
    } catch (const std::exception& e) {
        // A window whose layout cannot be built (a MIDI system that cannot be asked) ends the program.
        SayOnStderr(QCoreApplication::translate("main", "cannot start: %1").arg(QString::fromStdString(e.what())));
        return 1;
    }
}
