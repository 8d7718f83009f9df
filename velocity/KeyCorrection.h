#pragma once
// Evening out the keys of one keyboard: a worn or cheap keybed has hot and cold keys, and black
// keys (shorter levers) often read faster than white ones. A correction holds, for each of the 128
// keys, how the velocity played on it is moved before the curve sees it (TKeyShape: whole steps,
// or a line of the key's own). A keyboard without one plays as if none existed, bit for bit.
//
// It is proposed from ordinary playing: each note is held against the touch of the notes played
// around it in time on other keys (a line fitted through them, so that a phrase's crescendo moves
// them all alike), and a key's offset is the median of how far its notes lie from that touch,
// the keys' offsets fitted and the touch fitted again on the notes corrected so far. Where a key's
// notes span soft and loud touches well enough, how much faster than the touch it rises (its gain)
// is fitted too. A key is given a line of its own through 1 and 127, so that none ends in a dead end. A key whose
// notes are too few, or spread too widely to judge, is named and left alone, never guessed; a
// key not played gets nothing. Black keys are measured against white ones apart, as a correction
// of their own.

#include "velocity/KeyShape.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using TKeyCorrection = std::array<TKeyShape, 128>;

// Black keys: C#, D#, F#, G#, A# of every octave (key 60 is middle C).
constexpr bool BlackKey(std::size_t key)
{
    switch (key % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
    }
}

// A velocity played on a key of that shape, corrected: 0 (a note-off) stays 0, anything else stays
// within 1..127; a velocity byte of 128 or more is no velocity, and passes as it came.
constexpr std::uint8_t CorrectedVelocity(const TKeyShape& shape, std::uint8_t velocity)
{
    if (velocity == 0 || velocity > 127)
        return velocity;
    return static_cast<std::uint8_t>(std::clamp(KeyShapedAtScale<1>(shape, velocity), 1, 127));
}
constexpr std::uint8_t CorrectedVelocity(const TKeyCorrection& keys, std::uint8_t key, std::uint8_t velocity)
{
    return key > 127 ? velocity : CorrectedVelocity(keys[key], velocity);
}
// The same for a 14-bit velocity (0 to 16383), the high 7 bits kept at 1 or more.
constexpr std::uint16_t CorrectedVelocity14(const TKeyShape& shape, std::uint16_t velocity)
{
    if (velocity >> 7 == 0)
        return velocity;
    const int corrected = KeyShapedAtScale<128>(shape, velocity);
    return static_cast<std::uint16_t>(corrected < 128 ? (128 | (velocity & 0x7F)) : corrected > 16383 ? 16383 : corrected);
}

// The correction in use, read by the filter on the MIDI thread while the windows change it: each
// key's shape, and whether there is one at all, read and written whole (relaxed atomics), nobody waits.
class TSharedKeyCorrection {
public:
    TSharedKeyCorrection() noexcept = default;
    TSharedKeyCorrection(const TSharedKeyCorrection&) = delete;
    TSharedKeyCorrection& operator=(const TSharedKeyCorrection&) = delete;

    // A correction to apply from now on; none, to play as if there were none.
    void Use(const std::optional<TKeyCorrection>& keys) noexcept
    {
        active_.store(false, std::memory_order_relaxed);
        if (!keys)
            return;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            entries_[i].store(PackedKeyShape((*keys)[i]), std::memory_order_relaxed);
        active_.store(true, std::memory_order_release);
    }
    bool Active() const noexcept { return active_.load(std::memory_order_acquire); }
    // One key's shape, as it plays (a line as its points alone); none while no correction is in use.
    std::optional<TKeyShape> ShapeOf(std::uint8_t key) const noexcept
    {
        if (!Active() || key > 127)
            return std::nullopt;
        return UnpackedKeyShape(entries_[key].load(std::memory_order_relaxed));
    }
    std::uint8_t Corrected(std::uint8_t key, std::uint8_t velocity) const noexcept
    {
        const std::optional<TKeyShape> shape = ShapeOf(key);
        return shape ? CorrectedVelocity(*shape, velocity) : velocity;
    }

private:
    std::array<std::atomic<std::uint64_t>, 128> entries_{};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    std::atomic<bool> active_{false};
};

// A played note, as calibrating needs it.
struct TKeyedNote {
    std::uint8_t Key = 0;
    std::uint8_t Velocity = 0;  // 1 to 127
};

// What playing told of each key.
struct TKeyCalibration {
    static constexpr std::size_t EnoughNotes = 3;
    // How far a key's offset may be uncertain (its notes' spread over the root of their number)
    // for it to be corrected.
    static constexpr double MostUncertainty = 3.0;
    struct Key {
        std::size_t Notes = 0;   // how often it was played
        std::size_t Judged = 0;  // of them, notes whose surrounding touch could be told
        int Median = 0;          // its median velocity; 0 when not played
        double Offset = 0;       // how much hotter than a typical key of its colour it plays at the same touch (steps, at 64)
        double Gain = 1;         // how much faster than the touch it rises; 1 where its notes cannot tell
        double Spread = 0;       // how widely its notes lie around that (steps)
        bool Enough = false;     // told well enough to be corrected
    };
    std::array<Key, 128> Keys{};
    // Whether the notes told the keys apart at all (two keys told, at least).
    bool Told = false;
    // The black keys against the white ones, measured: the steps to add to every black key.
    int BlackAgainstWhite = 0;
    // Each key against the keys of its own colour; the others none.
    TKeyCorrection PerKey{};
    // Both together: what evens the keys out.
    TKeyCorrection Proposed{};
};

// From the notes played, oldest first, at whatever touch the music asked.
TKeyCalibration CalibrateKeys(std::span<const TKeyedNote> notes, std::size_t enoughNotes = TKeyCalibration::EnoughNotes);

// A tuner walking the keybed at one target touch: each key's count, its median against the
// target (Offset) and its notes' spread, and whether it is steady enough to be known (Enough:
// EnoughNotes notes at least, spread no wider than SteadySpread steps). Told once every key
// played is steady enough. Nothing is proposed here: the proposal is CalibrateKeys's, from the
// same notes.
inline constexpr double SteadySpread = 3.0;
TKeyCalibration GuideKeys(std::span<const TKeyedNote> notes, int target);

// What evens out a key that plays `offset` steps hotter than meant at touch 64 and rises `gain`
// times as fast as the touch: its own line (KeyLine), none when the key is even.
TKeyShape KeyShapeFor(double offset, double gain = 1);

// Black keys moved by `steps` against white ones, on top of `keys` (KeyShapeMoved).
TKeyCorrection WithBlackAgainstWhite(const TKeyCorrection& keys, int steps);
// How far a correction moves the black keys against the white ones: the median of the black
// keys' steps less the median of the white keys', at 64. What WithBlackAgainstWhite added comes back.
int BlackAgainstWhiteIn(const TKeyCorrection& keys);

// The correction as a file: one line per key that has one, in order of keys, "key steps" (key 0 to
// 127, whole steps -127 to 127, a sign allowed) or "key steps slope" for the key's own line (steps
// at 64 from -63 to 63 in tenths, slope from 0.5 to 2; see TKeyShape); keys not named get none.
// Lines that are empty or begin with '#' say nothing.
std::string FormatKeyCorrection(const TKeyCorrection& keys);
// The whole text, or nothing and the first bad line's number and why: never half of it.
struct TKeyCorrectionText {
    std::optional<TKeyCorrection> Keys;
    std::size_t BadLine = 0;
    std::string Why;
};
TKeyCorrectionText ParseKeyCorrection(std::string_view text);

// The correction on one line, as a setting or a plugin's state keeps it: "key:steps" or
// "key:steps/slope" for each key that has one, separated by spaces, or "none" for a correction of
// nothing; and back (nothing for an empty or broken text).
std::string KeyCorrectionLine(const TKeyCorrection& keys);
// The line read back, or nothing and why (the pair that is wrong): every reader of the line
// (the settings, the plugin's state) takes the same grammar.
TKeyCorrectionText ParseKeyCorrectionLine(std::string_view line);
std::optional<TKeyCorrection> KeyCorrectionFromLine(std::string_view line);
