#include "app/life/Shutdown.h"
#include "app/life/ProgramLog.h"

#include "app/life/Application.h"
#include "app/life/ExitDeadline.h"
#include "platform/sysutils/Messages.h"

#include <cstdio>
#include <exception>

namespace {

void PrintEnded(const std::exception& e) { SayOnStderr(std::string_view(EndedError(e.what()))); }

} // namespace

int TShutdown::Leave(const std::function<void(const std::exception&)>& tell)
{
    leaving_ = true;
    steps_.Leaving();
    ExitDeadline::SetStage(ExitDeadline::Stage::WritingSettings);
    try {
        steps_.WriteSettings();
    } catch (const std::exception& e) {
        // Told, and the program ends all the same: the file stays as it was on disk.
        tell(e);
        return 1;
    }
    return 0;
}

void TShutdown::Orderly()
{
    if (leaving_)
        return;  // it runs once
    const int status = Leave([](const std::exception& e) { Application->HandleException(e.what()); });
    ExitDeadline::SetStage(ExitDeadline::Stage::ClosingDevices);
    // Closing may wait on a MIDI server that no longer answers.
    ExitDeadline::Arm(status);
    try {
        steps_.CloseDevices();
    } catch (...) {
        ExitDeadline::Disarm();
        ExitDeadline::SetStage(ExitDeadline::Stage::Running);
        leaving_ = false;
        steps_.Staying();
        throw;
    }
    ExitDeadline::Disarm();
    ExitDeadline::SetStage(ExitDeadline::Stage::Ending);
    Application->Terminate(status);
}

void TShutdown::FromSignal()
{
    if (leaving_) {
        Application->Terminate(1);  // a second signal while ending: at once
        return;
    }
    // The signal has started the bound already; nothing here waits for an answer from the user.
    int status = Leave(PrintEnded);
    ExitDeadline::SetStage(ExitDeadline::Stage::ClosingDevices);
    ExitDeadline::Arm(status);
    try {
        steps_.CloseDevices();
    } catch (const std::exception& e) {
        status = 1;
        PrintEnded(e);
    }
    ExitDeadline::Disarm();
    ExitDeadline::SetStage(ExitDeadline::Stage::Ending);
    Application->Terminate(status);
}
