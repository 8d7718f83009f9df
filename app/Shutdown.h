#pragma once
// The way out, run once: the settings written, the devices closed, the loop asked to end. Closing
// the window or File > Exit keeps the program when the settings cannot be written, for the user
// to try again; a signal ends it whatever fails, with exit status 1 then, and never asks.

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

    // Closing the main window, or File > Exit. A failed step passes its exception on and leaves
    // the program running with both devices as they were.
    void Orderly();

    // SIGINT, SIGTERM or SIGHUP: the same steps, and the end of the program even when they fail;
    // a second signal while ending ends it at once.
    void FromSignal();

private:
    Steps steps_;
    bool leaving_ = false;
};
