#pragma once
// A bound on the way out, kept by a thread of its own. SIGINT, SIGTERM and SIGHUP are blocked in
// every thread and taken by that thread alone, so that no signal waits on a thread the kernel
// holds (a read or write on a mount that stopped answering): it starts the bound at once,
// whatever the program's threads are in, and once the time is up says on stderr what did not
// finish (and which file on which mount a thread is still waiting for) and ends the program
// with status 1. A thread the kernel holds in a file call ends only when that call returns; the
// program ends the moment it does. The program arms the bound too for its own way out (a MIDI
// server that no longer answers, say).

#include <string>

namespace ExitDeadline {

inline constexpr unsigned Seconds = 2;

// What the program is doing, told when the time is up.
enum class Stage : int { StartingUp, Running, WritingSettings, ClosingDevices, Ending };
void SetStage(Stage stage);

// From the first line of main, before any other thread: the ending signals start the bound and
// are told to the program's loop through eventFd once it has one (SetSignalFd); -1 tells nobody.
void CatchEndingSignals();
// An empty folder of the run's own (Qt's runtime folder, made for the run) that an end at the
// deadline removes too, as the orderly end does; empty: none any more.
void RemoveAtTheDeadline(const std::string& emptyFolder);
void SetSignalFd(int eventFd);
// While it lives, the calling thread takes the ending signals too (a signal that lands there
// is handed to the deadline's thread): a program it starts meanwhile inherits them unblocked.
class SignalsForChildren {
public:
    SignalsForChildren();
    ~SignalsForChildren();
    SignalsForChildren(const SignalsForChildren&) = delete;
    SignalsForChildren& operator=(const SignalsForChildren&) = delete;
};

// An ending signal has come (perhaps before the loop could hear of it).
bool SignalArrived();

// From now on the program has Seconds to end; then it ends with exitStatus and says so. A bound
// already running (from a signal, or armed before) is kept, not moved later.
void Arm(int exitStatus);
// The way out was left again (a shutdown the user can still retry): no bound, unless a signal
// started it.
void Disarm();

} // namespace ExitDeadline
