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
    steps_.WriteSettings();  // a failure keeps the program, for the user to retry
    leaving_ = true;
    steps_.Leaving();
    // Closing may wait on a MIDI server that no longer answers.
    ExitDeadline::Arm(0);
    try {
        steps_.CloseDevices();
    } catch (...) {
        ExitDeadline::Disarm();
        leaving_ = false;
        steps_.Staying();
        throw;
    }
    ExitDeadline::Disarm();
    Application->Terminate();
}

void TShutdown::FromSignal()
{
    if (leaving_) {
        Application->Terminate(1);  // a second signal while ending: at once
        return;
    }
    leaving_ = true;
    steps_.Leaving();
    int status = 0;
    try {
        steps_.WriteSettings();
    } catch (const std::exception& e) {
        status = 1;
        Application->HandleException(e.what());
    }
    ExitDeadline::Arm(status);
    try {
        steps_.CloseDevices();
    } catch (const std::exception& e) {
        status = 1;
        std::fprintf(stderr, "keyshaper: %s\n", EndedError(e.what()).c_str());
    }
    ExitDeadline::Disarm();
    Application->Terminate(status);
}
