#pragma once
// A bound on the way out: once armed, the program ends with the given status when the time is up,
// whatever it is waiting for (a MIDI server that no longer answers, say).

namespace ExitDeadline {

inline constexpr unsigned Seconds = 2;

// From now on the program has Seconds to end; then it ends with exitStatus and says so.
void Arm(int exitStatus);
// The way out was left again (a shutdown the user can still retry): no deadline.
void Disarm();

} // namespace ExitDeadline
