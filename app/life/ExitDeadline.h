#pragma once
// A bound on the way out. SIGINT, SIGTERM and SIGHUP start it at once, in the signal handler,
// whatever the program's thread is blocked in (a start-up waiting on a stuck mount or a stopped
// MIDI server, a settings write that never returns): once the time is up the program says on
// stderr what did not finish and ends with status 1. The program arms it too for its own way
// out (a MIDI server that no longer answers, say).

namespace ExitDeadline {

inline constexpr unsigned Seconds = 2;

// What the program is doing, told when the time is up.
enum class Stage : int { StartingUp, Running, WritingSettings, ClosingDevices, Ending };
void SetStage(Stage stage);

// From the first line of main: the ending signals start the bound and are told to the program's
// loop through eventFd once it has one (SetSignalFd); -1 tells nobody.
void CatchEndingSignals();
void SetSignalFd(int eventFd);
// An ending signal has come (perhaps before the loop could hear of it).
bool SignalArrived();

// From now on the program has Seconds to end; then it ends with exitStatus and says so. A bound
// already running (from a signal, or armed before) is kept, not moved later.
void Arm(int exitStatus);
// The way out was left again (a shutdown the user can still retry): no bound, unless a signal
// started it.
void Disarm();

} // namespace ExitDeadline
