#pragma once
// The MIDI system held by a delivery thread that handles the program's input in the MIDI thread's
// turn: taken only when nobody has it (it never waits), and the MIDI calls its handlers make
// from the same thread take it no further.

inline namespace keyshaper_platform {

class MidiSystemHold {
public:
    MidiSystemHold() noexcept;
    ~MidiSystemHold();
    MidiSystemHold(const MidiSystemHold&) = delete;
    MidiSystemHold& operator=(const MidiSystemHold&) = delete;

    explicit operator bool() const noexcept { return held_; }

private:
    bool held_;
};

} // namespace keyshaper_platform
