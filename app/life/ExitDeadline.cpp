#include "app/life/ExitDeadline.h"

#include <atomic>
#include <csignal>
#include <cstdint>

#include <unistd.h>

namespace {

// Everything here is read in signal handlers: plain flags, lock-free.
enum Armed : int { None, ByProgram, BySignal };
volatile std::sig_atomic_t armed = None;
volatile std::sig_atomic_t statusAtDeadline = 1;
volatile std::sig_atomic_t stage = static_cast<int>(ExitDeadline::Stage::StartingUp);
std::atomic<int> signalFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The one place that writes stderr outside SayOnStderr: in a signal handler only write(2) may be
// called, so these lines are fixed English texts, ready before any signal, and never translated.
void Say(const char* text, std::size_t length) { [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, length); }

void OnDeadline(int)
{
    static_assert(ExitDeadline::Seconds == 2, "the messages name the bound");
    static const char startUp[] = "keyshaper: start-up did not finish within 2 seconds of the signal (a file or a MIDI "
                                  "server that does not answer); ending anyway\n";
    static const char settings[] =
        "keyshaper: the settings were not written within 2 seconds of the signal; ending anyway, the file as it was\n";
    static const char devices[] = "keyshaper: the MIDI system did not let go of the devices within 2 seconds; ending anyway\n";
    static const char running[] = "keyshaper: the program did not end within 2 seconds of the signal; ending anyway\n";
    switch (static_cast<ExitDeadline::Stage>(stage)) {
    case ExitDeadline::Stage::StartingUp: Say(startUp, sizeof startUp - 1); break;
    case ExitDeadline::Stage::WritingSettings: Say(settings, sizeof settings - 1); break;
    case ExitDeadline::Stage::ClosingDevices:
    case ExitDeadline::Stage::Ending: Say(devices, sizeof devices - 1); break;
    case ExitDeadline::Stage::Running: Say(running, sizeof running - 1); break;
    }
    ::_exit(statusAtDeadline);
}

void CatchDeadline()
{
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    // Refused only for a bad signal number; the alarm's default action would still end the
    // program in time, without the message.
    sigaction(SIGALRM, &action, nullptr);
}

void StartAlarm()
{
    CatchDeadline();
    ::alarm(ExitDeadline::Seconds);
}

volatile std::sig_atomic_t signalled = 0;

void OnEndingSignal(int)
{
    signalled = 1;
    if (armed != BySignal) {
        armed = BySignal;
        statusAtDeadline = 1;
        ::alarm(ExitDeadline::Seconds);  // the handler for SIGALRM is in place from the start
    }
    if (const int fd = signalFd.load(); fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

namespace ExitDeadline {

void SetStage(Stage now) { stage = static_cast<int>(now); }

void CatchEndingSignals()
{
    CatchDeadline();
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal ends the program as SIGTERM does. Refused only for a bad signal number.
    for (const int signal : EndingSignals)
        sigaction(signal, &action, nullptr);
}

void SetSignalFd(int eventFd) { signalFd.store(eventFd); }

bool SignalArrived() { return signalled != 0; }

void Arm(int exitStatus)
{
    if (armed != None)
        return;
    armed = ByProgram;
    statusAtDeadline = exitStatus;
    StartAlarm();
}

void Disarm()
{
    if (armed != ByProgram)
        return;
    ::alarm(0);
    armed = None;
}

} // namespace ExitDeadline
