#include "app/Shutdown.h"

#include "app/Application.h"
#include "app/ExitDeadline.h"
#include "platform/sysutils/Messages.h"

#include <cstdio>
#include <exception>

void TShutdown::Orderly()
{
    if (leaving_)
        return;  // it runs once
    leaving_ = true;
    steps_.Leaving();
    int status = 0;
    ExitDeadline::SetStage(ExitDeadline::Stage::WritingSettings);
    try {
        steps_.WriteSettings();
    } catch (const std::exception& e) {
        // Told (in a box, with a display), and the program ends all the same: the file stays as
        // it was on disk.
        status = 1;
        Application->HandleException(e.what());
    }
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
    leaving_ = true;
    steps_.Leaving();
    // The signal has started the bound already; nothing here waits for an answer from the user.
    int status = 0;
    ExitDeadline::SetStage(ExitDeadline::Stage::WritingSettings);
    try {
        steps_.WriteSettings();
    } catch (const std::exception& e) {
        status = 1;
        std::fprintf(stderr, "keyshaper: %s\n", EndedError(e.what()).c_str());
    }
    ExitDeadline::SetStage(ExitDeadline::Stage::ClosingDevices);
    ExitDeadline::Arm(status);
    try {
        steps_.CloseDevices();
    } catch (const std::exception& e) {
        status = 1;
        std::fprintf(stderr, "keyshaper: %s\n", EndedError(e.what()).c_str());
    }
    ExitDeadline::Disarm();
    ExitDeadline::SetStage(ExitDeadline::Stage::Ending);
    Application->Terminate(status);
}
