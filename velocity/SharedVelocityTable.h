#pragma once
// The curve in use, read by the filter on the MIDI thread while the windows draw, load and switch
// it on theirs: every entry is read and written whole (an atomic of its own, relaxed), so a note
// is mapped by the entry's old value or its new one, never by half of either, and nobody waits.
// It behaves as the plain table does: indexed, iterated, filled, assigned, compared and copied out.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

using TVelocityTable = std::array<std::int16_t, 128>;

class TVelocityEntry {
public:
    constexpr TVelocityEntry(std::int16_t value = 0) noexcept : value_(value) {}
    TVelocityEntry(const TVelocityEntry& other) noexcept : value_(other) {}
    TVelocityEntry& operator=(const TVelocityEntry& other) noexcept { return *this = static_cast<std::int16_t>(other); }
    TVelocityEntry& operator=(std::int16_t value) noexcept
    {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator std::int16_t() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int16_t> value_;
};

class TSharedVelocityTable {
public:
    using value_type = TVelocityEntry;
    using iterator = std::array<TVelocityEntry, 128>::iterator;
    using const_iterator = std::array<TVelocityEntry, 128>::const_iterator;

    constexpr TSharedVelocityTable() noexcept = default;
    TSharedVelocityTable(const TSharedVelocityTable&) = delete;
    TSharedVelocityTable& operator=(const TSharedVelocityTable&) = delete;

    // A whole curve, entry by entry.
    TSharedVelocityTable& operator=(const TVelocityTable& table) noexcept
    {
        std::copy(table.begin(), table.end(), entries_.begin());
        return *this;
    }
    // The entries as they are now, as a plain table.
    operator TVelocityTable() const noexcept
    {
        TVelocityTable table;
        std::copy(entries_.begin(), entries_.end(), table.begin());
        return table;
    }

    static constexpr std::size_t size() noexcept { return 128; }
    TVelocityEntry& operator[](std::size_t i) noexcept { return entries_[i]; }
    const TVelocityEntry& operator[](std::size_t i) const noexcept { return entries_[i]; }
    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    void fill(std::int16_t value) noexcept { std::fill(entries_.begin(), entries_.end(), value); }

    friend bool operator==(const TSharedVelocityTable& shared, const TVelocityTable& table) noexcept
    {
        return std::equal(shared.begin(), shared.end(), table.begin(),
                          [](const TVelocityEntry& a, std::int16_t b) { return static_cast<std::int16_t>(a) == b; });
    }

private:
    std::array<TVelocityEntry, 128> entries_{};
};
