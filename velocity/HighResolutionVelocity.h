#pragma once
// 14-bit velocity: keyboards such as Roland's RD-2000 send a control change 88 with the low 7
// bits of a note's velocity right before the note-on that carries the high 7 bits, on the same
// channel. Such a pair goes through the curve as one 14-bit value (linear between neighbouring
// entries) and leaves as a pair again, the prefix first, nothing between them. A prefix that
// is not followed by a note-on on its channel passes unchanged; a note-on without one is mapped
// as a 7-bit one. Piano mode silences a pair whose high 7 bits are 1, as it silences velocity 1.
//
// A prefix waits for the next message on its channel, which may come in a later cycle.

#include "velocity/OutputRange.h"
#include "velocity/VelocityMap.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::uint8_t HighResolutionVelocityPrefix = 88;

struct TShortMessage {
    std::uint8_t Status = 0;
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;
    bool operator==(const TShortMessage&) const = default;
};

// The bytes a channel message has: program change and channel pressure carry one data byte.
inline constexpr std::size_t ChannelMessageLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}
// A channel voice message, whole: a status from 80 to EF and its data bytes.
inline constexpr bool IsChannelMessage(std::uint8_t status, std::size_t size)
{
    return status >= 0x80 && status < 0xF0 && size == ChannelMessageLength(status);
}

// A 14-bit velocity (0 to 16383) through the curve: position v / 128 between entries, the entry
// 127 from 127 up, rounded to the nearest 14-bit value; the piano rule on the high 7 bits.
inline std::uint16_t MappedVelocity14(const TVelocityTable& table, bool piano, std::uint16_t velocity)
{
    const int high = velocity >> 7;
    if (high == 0 || (piano && high == 1))
        return 0;
    const auto entry = [&](int i) { return std::clamp<int>(table[static_cast<std::size_t>(std::min(i, 127))], 0, 127); };
    const int low = velocity & 0x7F;
    // In units of 1/128 of a 7-bit step: entry(high) + low/128 of the way to entry(high + 1).
    const int scaled = entry(high) * 128 + (high >= 127 ? 0 : (entry(high + 1) - entry(high)) * low);
    return static_cast<std::uint16_t>(std::clamp(scaled, 0, 16383));
}

// How a note-on's velocity is rewritten: the piano rule, the curve, then the output range, on the
// chosen channel (1 to 16; any other value: every channel). Messages on other channels pass as
// they are, and no pair forms there.
struct TVelocityRule {
    const TVelocityTable& Table;
    bool Piano;
    int Lowest = 1;
    int Highest = 127;
    int Channel = 0;
    const TKeyShape* Key = nullptr;  // how the note-on's key is evened out before the curve; none: as played
    const TVelocityTable* Release = nullptr;   // note-offs' release velocity; none: as played
    const TVelocityTable* Pressure = nullptr;  // channel and key pressure; none: as played
};

class TVelocityPrefixes {
public:
    // Whether a channel message starts a pair or meets a waiting prefix: when not, Pass would only
    // rewrite it as a 7-bit message, and the caller may do that itself.
    bool Involves(std::uint8_t status, std::uint8_t data1) const
    {
        return ((status & 0xF0) == 0xB0 && data1 == HighResolutionVelocityPrefix) || waiting_[status & 0x0F] >= 0;
    }

    // What to send for one channel or system message, in order (none while a prefix waits).
    std::span<const TShortMessage> Pass(const TShortMessage& message, const TVelocityRule& rule)
    {
        count_ = 0;
        const std::uint8_t kind = message.Status & 0xF0;
        if (kind < 0x80 || kind == 0xF0) {  // not a channel message: no channel's pair is broken
            Add(message);
            return Sent();
        }
        const std::size_t channel = message.Status & 0x0F;
        if (!OnChosenChannel(message.Status, rule.Channel)) {  // nothing of the rule's on this channel
            Release(channel);
            Add(message);
            return Sent();
        }
        if (kind == 0xB0 && message.Data1 == HighResolutionVelocityPrefix) {
            Release(channel);  // a prefix before it that no note-on followed
            waiting_[channel] = static_cast<std::int8_t>(message.Data2 & 0x7F);
            return Sent();
        }
        if (kind == 0x90 && message.Data2 > 0 && waiting_[channel] >= 0) {
            auto played = static_cast<std::uint16_t>(message.Data2 << 7 | waiting_[channel]);
            waiting_[channel] = -1;
            if (rule.Key)
                played = CorrectedVelocity14(*rule.Key, played);
            const std::uint16_t sent =
                ScaledIntoRange14(MappedVelocity14(rule.Table, rule.Piano, played), rule.Lowest, rule.Highest);
            Add({static_cast<std::uint8_t>(0xB0 | channel), HighResolutionVelocityPrefix,
                 static_cast<std::uint8_t>(sent & 0x7F)});
            Add({message.Status, message.Data1, static_cast<std::uint8_t>(sent >> 7)});
            return Sent();
        }
        // A note-off after a prefix lets it go unchanged too: the keyboards that send the prefix
        // send it for their note-ons, and the release curve maps a note-off's 7 bits.
        Release(channel);
        TShortMessage passed = message;
        if (kind == 0x90)
            passed.Data2 = ScaledIntoRange(
                MappedVelocity(rule.Table, rule.Piano, rule.Key ? CorrectedVelocity(*rule.Key, message.Data2) : message.Data2),
                rule.Lowest, rule.Highest);
        else
            MapReleaseAndPressure(passed.Status, passed.Data1, passed.Data2, rule.Release, rule.Pressure);
        Add(passed);
        return Sent();
    }

    // Every prefix still waiting, unchanged: for a stream that ends here.
    std::span<const TShortMessage> Flush() { return ReleaseOutside(-1); }

    // The channel rule changed to `channel`: a prefix waiting on a channel the rule no longer
    // takes goes on unchanged now, rather than stranded until that channel is chosen again.
    std::span<const TShortMessage> ChannelRuleChanged(int channel) { return ReleaseOutside(channel); }

    // A stream that stops (the host's transport, a bypass): what waited is forgotten.
    void Reset() { waiting_.fill(-1); }

private:
    // Releases the prefixes waiting outside the channel rule `channel` (-1: all of them).
    std::span<const TShortMessage> ReleaseOutside(int channel)
    {
        count_ = 0;
        for (std::size_t c = 0; c < waiting_.size(); ++c)
            if (waiting_[c] >= 0 && (channel < 0 || !OnChosenChannel(static_cast<std::uint8_t>(0xB0 | c), channel)))
                Release(c);
        return Sent();
    }
    void Add(const TShortMessage& message) { out_[count_++] = message; }
    void Release(std::size_t channel)
    {
        if (waiting_[channel] < 0)
            return;
        Add({static_cast<std::uint8_t>(0xB0 | channel), HighResolutionVelocityPrefix,
             static_cast<std::uint8_t>(waiting_[channel])});
        waiting_[channel] = -1;
    }
    std::span<const TShortMessage> Sent() const { return {out_.data(), count_}; }

    std::array<std::int8_t, 16> waiting_ = [] {
        std::array<std::int8_t, 16> none{};
        none.fill(-1);
        return none;
    }();
    std::array<TShortMessage, 16> out_{};  // a flush may release every channel's
    std::size_t count_ = 0;
};
