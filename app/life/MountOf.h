#pragma once
// The mount a path lies on, as the kernel lists it (/proc/self/mountinfo), without touching the
// path itself: a stuck mount is named without waiting on it.

#include <string>

// "mount point (type source)"; empty when it cannot be told.
std::string MountHolding(const std::string& path);
