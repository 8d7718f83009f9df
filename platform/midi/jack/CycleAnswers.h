#pragma once
// What passes between the two halves of a JACK cycle: where the cycle is in the input's time line,
// how an answer in the output ring names the input it answers, and the inputs of this cycle that
// the program will answer (their stamps and frames), kept by the hand-over and read by the
// writing of answers. The process thread's alone.

#include <jack/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

inline namespace keyshaper_platform {

// Where a cycle is in the input's time line.
struct CycleClock {
    jack_nframes_t cycleStart = 0;  // the frame time of this cycle's first frame
    jack_nframes_t inputStart = 0;  // the frame time when the input started
    jack_nframes_t rate = 48000;

    // The stamp of an event at a frame of this cycle: milliseconds since the input started.
    std::uint32_t StampAt(jack_nframes_t frame) const noexcept
    {
        const jack_nframes_t elapsed = cycleStart + frame - inputStart;  // wraps as frame times do
        return static_cast<std::uint32_t>(std::uint64_t{elapsed} * 1000 / (rate ? rate : 1));
    }
};

// How an answer in the output ring is headed: whether it answers an input, and that input's stamp.
struct AnswerHead {
    static constexpr std::size_t Size = 5;
    static std::array<std::uint8_t, Size> Make(std::optional<std::uint32_t> stamp) noexcept
    {
        const std::uint32_t s = stamp.value_or(0);
        return {static_cast<std::uint8_t>(stamp ? 1 : 0), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s >> 8),
                static_cast<std::uint8_t>(s >> 16), static_cast<std::uint8_t>(s >> 24)};
    }
    static std::optional<std::uint32_t> Stamp(const std::array<std::uint8_t, Size>& head) noexcept
    {
        if (head[0] == 0)
            return std::nullopt;
        return std::uint32_t{head[1]} | std::uint32_t{head[2]} << 8 | std::uint32_t{head[3]} << 16 |
               std::uint32_t{head[4]} << 24;
    }
};

// The inputs of this cycle that the program will answer, in their order.
struct CycleAnswers {
    static constexpr std::size_t Max = 8192;

    // An input of this cycle that the program will answer: its stamp and its frame.
    struct Answered {
        std::uint32_t stamp;
        jack_nframes_t frame;
    };

    void Add(std::uint32_t stamp, jack_nframes_t frame) noexcept
    {
        if (count < Max)
            inputs[count++] = {stamp, frame};
    }

    std::array<Answered, Max> inputs{};
    std::size_t count = 0;
};

} // namespace keyshaper_platform
