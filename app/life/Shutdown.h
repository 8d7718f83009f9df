#pragma once
// The way out, run once: the settings written, the devices closed, the loop asked to end. Settings
// that cannot be written are told (a box with a display, stderr on a signal, which never waits
// for anyone) and the program ends all the same, with exit status 1.

#include <exception>
#include <functional>

class TShutdown {
public:
    struct Steps {
        std::function<void()> WriteSettings;  // throws when a write fails
        std::function<void()> CloseDevices;
        std::function<void()> Leaving;        // from now on nothing is wired again
        std::function<void()> Staying;        // a shutdown that failed: the program goes on
    };

    explicit TShutdown(Steps steps) : steps_(std::move(steps)) {}

    // Under way or done.
    bool Leaving() const { return leaving_; }

    // Closing the main window, or File > Exit. Devices that fail to close pass the exception on
    // and leave the program running, for the user to try again.
    void Orderly();

    // SIGINT, SIGTERM or SIGHUP: the same steps, and the end of the program even when they fail;
    // a second signal while ending ends it at once.
    void FromSignal();

private:
    // The first steps of both: leaving, and the settings written (a failure told through tell);
    // the exit status so far.
    int Leave(const std::function<void(const std::exception&)>& tell);

    Steps steps_;
    bool leaving_ = false;
};
