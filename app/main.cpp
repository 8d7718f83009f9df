// tapbox: Keyshaper's program.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/Display.h"
#include "app/Forms.h"
#include "app/ExitDeadline.h"
#include "app/SingleInstance.h"
#include "platform/profile/IniFile.h"

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

QtMessageHandler qtsOwnHandler = nullptr;

// Qt's offscreen platform warns of a window hint it cannot honour, at every start without a
// display; it says nothing the user can act on.
void QuietOffscreenHints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (qtsOwnHandler)
        qtsOwnHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // From the first line a signal ends the program within its bound, whatever start-up is
    // waiting for.
    ExitDeadline::CatchEndingSignals();
    if (const std::optional<int> answered = AnswerCommandLine({argv, static_cast<std::size_t>(argc)}, stdout, stderr))
        return *answered;
    // A file-size limit makes a write fail instead of killing the program, from the first line
    // anything (Qt included) prints.
    std::signal(SIGXFSZ, SIG_IGN);
    // Without a display the program runs unseen, filtering on the saved settings.
    const bool headless = RunningHeadless();
    if (headless)
        TellRunningHeadless("no display", SettingsFolder());
    const bool offscreenChosen = qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen";
    ChooseDisplayPlatforms();
    qtsOwnHandler = qInstallMessageHandler(QuietOffscreenHints);
    KeyshaperQtApplication qtApplication(argc, argv);
    if (!headless && OnOffscreenPlatform() && !offscreenChosen)
        TellRunningHeadless("the display " + NamedDisplays() + " cannot be opened", SettingsFolder());
    try {
        TApplication application;
        application.Title = "Keyshaper";
        QApplication::setApplicationName("Keyshaper");
        application.HelpFile = HelpFile();
        // Before any device opens: a second program would wire itself to the same ports.
        const SingleInstance instance(SettingsFolder());
        if (instance.HeldByAnother()) {
            application.ShowNotice(SingleInstance::HeldByAnotherText(SettingsFolder()));
            return 1;
        }
        if (!instance.Held()) {
            application.HandleException(instance.ProblemText());
            return 1;
        }
        CreateKeyshaperForms(application);
        ExitDeadline::SetStage(ExitDeadline::Stage::Running);
        const int status = application.Run();
        ExitDeadline::SetStage(ExitDeadline::Stage::Ending);
        // Closing the windows and the MIDI client may wait on a server that no longer answers.
        ExitDeadline::Arm(status);
        return status;
    } catch (const std::exception& e) {
        // A window whose layout cannot be built (no MIDI device of a kind) ends the program.
        std::fprintf(stderr, "keyshaper: cannot start: %s\n", e.what());
        return 1;
    }
}
