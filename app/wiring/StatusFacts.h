#pragma once
// What the status strip shows: the MIDI thread publishes what it knows of the MIDI side (the
// system, the devices open, the losses), the window thread adds the wiring it keeps and reads
// the newest whole set, so that neither waits for the other. Losses the devices count themselves
// are told before the devices close.

#include "app/widgets/StatusStrip.h"
#include "app/wiring/LatestValue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class TDeviceWiring;
class TMidiInput;
class TMidiOutput;

class TStatusFacts {
public:
    TStatusFacts(const TDeviceWiring& wiring, const TMidiInput& input, const TMidiOutput& output);

    // MIDI thread: a message the circular buffer could not take.
    void CountOverflow() { overflows_.fetch_add(1, std::memory_order_relaxed); }

    // MIDI thread: the MIDI side as it is now, for the window to read.
    void Publish();
    // MIDI thread: publishes when the scope ends, however it ends (a device that would not close).
    class PublishedAtTheEnd {
    public:
        explicit PublishedAtTheEnd(TStatusFacts& facts) : facts_(facts) {}
        ~PublishedAtTheEnd();
        PublishedAtTheEnd(const PublishedAtTheEnd&) = delete;
        PublishedAtTheEnd& operator=(const PublishedAtTheEnd&) = delete;

    private:
        TStatusFacts& facts_;
    };

    // Window thread: asks for a new set, unless one was asked for and has not come; false when
    // the one asked for has not come for longer than `patience` (the MIDI thread is held inside
    // the MIDI system). `ask` posts the request, and must not wait.
    bool Ask(const std::function<void()>& ask, std::chrono::steady_clock::duration patience);

    // Window thread: the newest facts with the wiring's.
    TMidiStatus Now();
    // Window thread: the MIDI system's name and whether it is there, as last published.
    std::pair<std::string, bool> MidiSystem();

    // MIDI thread: the devices' own loss counts go with them when they close: on stderr before that.
    void TellDeviceLosses();

private:
    struct MidiFacts {
        std::string System;
        bool Running = true;
        bool InputOpen = false, OutputOpen = false;
        std::uint64_t Lost = 0;
        bool CountsLateCycles = false;
        std::uint64_t LateCycles = 0;
        std::string Trouble;
    };

    const TDeviceWiring& wiring_;     // window thread
    const TMidiInput& input_;         // MIDI thread
    const TMidiOutput& output_;       // MIDI thread
    std::atomic<std::uint64_t> overflows_{0};  // MIDI thread
    std::uint64_t overflowsTold_ = 0;          // MIDI thread: those told at a close already
    TLatestValue<MidiFacts> facts_;   // written by the MIDI thread, read by the window thread
    std::atomic<std::uint64_t> published_{0};  // sets published, by the MIDI thread
    std::uint64_t asked_ = 0;                  // window thread: the count it asked to see
    std::chrono::steady_clock::time_point askedAt_{};  // window thread
    bool answering_ = true;                    // window thread
};
