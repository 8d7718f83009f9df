#pragma once
// What of the main window lives on the MIDI thread: the filter between the two components with
// the state it keeps across drains (a 14-bit prefix waiting, the keys evened out), and what it
// hands to the window thread (the notes played, the activity, one wake-up at a time). Every
// member says the thread it runs on; nothing here waits for the other thread.

#include "midi/MidiInput.h"
#include "midi/MidiOutput.h"
#include "platform/messages/PostedMessages.h"
#include "velocity/HighResolutionVelocity.h"
#include "velocity/KeyCorrection.h"
#include "velocity/PlayedNoteQueue.h"
#include "velocity/PlayedVelocities.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class TMidiSide {
public:
    // `news` runs on the window thread whenever the MIDI thread has news for it.
    explicit TMidiSide(std::function<void()> news);
    ~TMidiSide();
    TMidiSide(const TMidiSide&) = delete;
    TMidiSide& operator=(const TMidiSide&) = delete;

    // MIDI thread: every message waiting in the input, through the curve, to the output.
    void Filter(TMidiInput& input, TMidiOutput& output);
    // MIDI thread: a 14-bit prefix left waiting leaves unchanged before its keyboard goes.
    void FlushPrefixes(TMidiOutput& output);
    // MIDI thread (or any, while it is told): the window has news to take; one wake-up at a time.
    void PostNews() noexcept;
    // MIDI thread: the status facts were published anew; the window shows them with the news.
    void StatusChanged() noexcept
    {
        statusChanged_.store(true);
        PostNews();
    }

    // Window thread: the keys to even out from now on (none: as they come); read by Filter.
    void UseKeys(const std::optional<TKeyCorrection>& keys) noexcept { keyCorrection_.Use(keys); }
    // Window thread, from `news`: the notes played since, into `played`, the release velocities
    // and pressures into theirs; whether each side carried something since the last look.
    struct Activity {
        bool input = false;
        bool output = false;
        bool status = false;
    };
    Activity TakeNews(TPlayedVelocities& played, TPlayedVelocities& releases, TPlayedVelocities& pressures) noexcept;

private:
    TVelocityPrefixes highResolution_;     // MIDI thread
    TSharedKeyCorrection keyCorrection_;   // written by the window thread, read by the MIDI thread
    TPlayedNoteQueue playedNotes_;         // written by the MIDI thread, read by the window thread
    TPlayedNoteQueue playedReleases_;      // likewise
    TPlayedNoteQueue playedPressures_;     // likewise
    std::atomic<std::uint64_t> inputActivity_{0};   // MIDI thread counts, window thread looks
    std::atomic<std::uint64_t> outputActivity_{0};  // MIDI thread counts, window thread looks
    std::atomic<bool> newsPosted_{false};  // set by the MIDI thread, cleared by the window thread
    std::atomic<bool> statusChanged_{false};  // set by the MIDI thread, cleared by the window thread
    std::uint64_t inputShown_ = 0;         // window thread
    std::uint64_t outputShown_ = 0;        // window thread
    std::function<void()> news_;           // window thread
    HWND newsWindow_ = 0;                  // the window thread's loop
};
