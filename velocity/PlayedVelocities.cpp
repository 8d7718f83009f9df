/*
 * Keeps the latest notes in a ring and adjusts two histograms as each note enters or leaves, so
 * reading them needs no recount. A second store gathers notes on known keys until it is full,
 * whatever the window drops. The free functions need only a histogram: one carries it through a
 * curve, the other finds a quantile.
 */
#include "velocity/PlayedVelocities.h"

#include <algorithm>
#include <cmath>
#include <numeric>

TPlayedVelocities::TPlayedVelocities(std::size_t window) : window_(std::clamp<std::size_t>(window, 1, Capacity))
{
    sinceCounting_.reserve(CalibrationCapacity);
}

void TPlayedVelocities::Record(std::uint8_t in, std::uint8_t out, std::uint8_t key)
{
    in &= 0x7F;
    out &= 0x7F;
    // Has to precede the write to the ring: with a window of 512 the oldest note lies in slot
    // next_ itself. With a window of 400 and next_ at 10, it is slot 122.
    if (count_ == window_) {
        // The oldest note in the window leaves the counts.
        const TPlayedNote& oldest = notes_[(next_ + Capacity - window_) % Capacity];
        --in_[oldest.In];
        --out_[oldest.Out];
    } else {
        ++count_;
    }
    notes_[next_] = {in, out, key};
    if (key < 128 && in > 0 && sinceCounting_.size() < CalibrationCapacity)
        sinceCounting_.push_back({key, in});
    next_ = (next_ + 1) % Capacity;
    ++in_[in];
    ++out_[out];
    ++generation_;
}

void TPlayedVelocities::Clear()
{
    // next_ may stay where it is: notes are found by counting back from it, and a count of 0 puts
    // the old ones out of reach.
    count_ = 0;
    sinceCounting_.clear();
    in_.fill(0);
    out_.fill(0);
    ++generation_;
}

std::size_t TPlayedVelocities::Recent(std::span<TPlayedNote> into) const
{
    const std::size_t n = std::min(into.size(), count_);
    for (std::size_t i = 0; i < n; ++i)
        into[i] = notes_[(next_ + Capacity - n + i) % Capacity];
    return n;
}

int HistogramQuantile(const TPlayedVelocities::Histogram& histogram, double q)
{
    const std::uint64_t total = std::accumulate(histogram.begin(), histogram.end(), std::uint64_t{0});
    if (total == 0)
        return 0;
    const auto needed = static_cast<std::uint64_t>(std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(total)));
    std::uint64_t seen = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        // At least one note is required, so q = 0 gives the lowest velocity counted. Ten notes and
        // q = 0.25 need 3.
        if (seen >= std::max<std::uint64_t>(needed, 1))
            return static_cast<int>(v);
    }
    return 127;
}

TPlayedVelocities::Histogram SentThrough(const TPlayedVelocities::Histogram& played, const TVelocityTable& curve,
                                         bool piano)
{
    TPlayedVelocities::Histogram sent{};
    for (std::size_t v = 1; v < played.size(); ++v)
        if (const std::uint8_t out = MappedVelocity(curve, piano, static_cast<std::uint8_t>(v)); out > 0)
            sent[out] += played[v];
    return sent;
}
