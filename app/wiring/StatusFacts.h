#pragma once
// What the status strip shows, gathered from the wiring and the two devices, and the losses
// counted since start; losses the devices count themselves are told before the devices close.

#include "app/widgets/StatusStrip.h"

#include <atomic>
#include <cstdint>

class TDeviceWiring;
class TMidiInput;
class TMidiOutput;

class TStatusFacts {
public:
    TStatusFacts(const TDeviceWiring& wiring, const TMidiInput& input, const TMidiOutput& output);

    // A message the circular buffer could not take (on the MIDI thread).
    void CountOverflow() { overflows_.fetch_add(1, std::memory_order_relaxed); }

    // The facts as they are now; on the MIDI thread, which the devices belong to.
    TMidiStatus Now() const;

    // The devices' own loss counts go with them when they close: on stderr before that.
    void TellDeviceLosses() const;

private:
    const TDeviceWiring& wiring_;
    const TMidiInput& input_;
    const TMidiOutput& output_;
    std::atomic<std::uint64_t> overflows_{0};
};
