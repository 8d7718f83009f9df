#pragma once
// What the player's hands produce: the last notes' incoming velocities and what the curve sent
// for them, as a window over the most recent notes with a histogram of each. Recording is a few
// array writes on the window thread, from what the filter hands over; nothing allocates after construction.

#include "velocity/KeyCorrection.h"
#include "velocity/VelocityMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What a played value is: a note-on's velocity, a note-off's release velocity, or pressure.
enum class TPlayedKind : std::uint8_t { NoteOn, Release, Pressure };

struct TPlayedNote {
    std::uint8_t In = 0;     // the velocity played
    std::uint8_t Out = 0;    // the velocity sent for it
    std::uint8_t Key = 0xFF; // the key it was played on; 0xFF when not known
};

class TPlayedVelocities {
public:
    static constexpr std::size_t Capacity = 512;
    using Histogram = std::array<std::uint32_t, 128>;

    // Counts the last `window` notes (1 to Capacity).
    explicit TPlayedVelocities(std::size_t window = 400);

    // A note-on with a velocity of 1 or more and what was sent for it; older notes than the
    // window leave the histograms.
    void Record(std::uint8_t in, std::uint8_t out, std::uint8_t key = 0xFF);
    void Clear();

    std::size_t Count() const { return count_; }
    std::size_t Window() const { return window_; }
    const Histogram& In() const { return in_; }
    const Histogram& Out() const { return out_; }
    // Changes with every note recorded or cleared, so that a view redraws only when it must.
    std::uint64_t Generation() const { return generation_; }

    // The n most recent notes, oldest first (fewer when fewer were played).
    std::size_t Recent(std::span<TPlayedNote> into) const;

    // Every note played on a known key since the counting began (or was cleared), oldest first,
    // for evening out the keys: a store of its own, not the window, so that no key of a long
    // session falls out unsaid. Full after CalibrationCapacity notes, which it then says.
    static constexpr std::size_t CalibrationCapacity = 1 << 15;
    std::span<const TKeyedNote> SinceCounting() const { return sinceCounting_; }
    bool CalibrationFull() const { return sinceCounting_.size() == CalibrationCapacity; }

private:
    std::array<TPlayedNote, Capacity> notes_{};
    std::size_t window_;
    std::size_t next_ = 0;   // where the next note goes
    std::size_t count_ = 0;  // notes in the window
    Histogram in_{};
    Histogram out_{};
    std::uint64_t generation_ = 0;
    std::vector<TKeyedNote> sinceCounting_;  // reserved whole at construction
};

// What the notes of a histogram of played velocities would send through a curve in a mode: each
// note counted at its new velocity; one the curve silences (sent as 0, a note-off) is not counted.
TPlayedVelocities::Histogram SentThrough(const TPlayedVelocities::Histogram& played, const TVelocityTable& curve,
                                         bool piano);

// The velocity below which the fraction q (0 to 1) of the counted notes lie: the smallest v
// whose cumulative count reaches q of the total. 0 for an empty histogram.
int HistogramQuantile(const TPlayedVelocities::Histogram& histogram, double q);
