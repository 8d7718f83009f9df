#include "app/ExitDeadline.h"

#include <csignal>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t statusAtDeadline = 1;

void OnDeadline(int)
{
    static_assert(ExitDeadline::Seconds == 2, "the message names the bound");
    static const char text[] = "keyshaper: the MIDI system did not let go of the devices within 2 seconds; ending anyway\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(statusAtDeadline);
}

} // namespace

namespace ExitDeadline {

void Arm(int exitStatus)
{
    statusAtDeadline = exitStatus;
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    // Refused only for a bad signal number; the alarm's default action would still end the
    // program in time, without the message.
    sigaction(SIGALRM, &action, nullptr);
    ::alarm(Seconds);
}

void Disarm() { ::alarm(0); }

} // namespace ExitDeadline
