#pragma once
// Splits a MIDI byte stream into messages: short messages (running status understood), real-time
// bytes wherever they fall, and system-exclusive bytes one by one with the end of each message.
// The handler has OnShort(status, data1, data2), bool OnSysexByte(byte) and OnSysexEnd(bool
// complete); a system-exclusive byte the handler refuses (no room for it yet) is not taken, and
// the parser stops before it, ready to be given it again. An undefined status byte is dropped,
// as jack2's raw MIDI queues drop it: the handler hears of it through OnUndefined(byte), when it
// has one. (Undefined system common bytes still end running status and a system-exclusive message.)

#include <cstddef>
#include <cstdint>
#include <span>

inline namespace keyshaper_platform {

// Status bytes MIDI leaves undefined (F4, F5 system common; F9, FD real time): no message.
constexpr bool UndefinedMidiStatus(std::uint8_t status)
{
    return status == 0xF4 || status == 0xF5 || status == 0xF9 || status == 0xFD;
}

// Data bytes that follow a status byte; -1 for bytes that are not a message's status.
constexpr int MidiDataLength(std::uint8_t status)
{
    if (status < 0x80)
        return -1;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 2;
    if (status < 0xE0)
        return 1;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    case 0xF0:
    case 0xF7:
        return -1;
    default:
        return 0;
    }
}

// How many messages the bytes hold, running status understood: a JACK event "90 3C 64 3D 65" is
// two notes. A system-exclusive message counts once, and so does a piece of a message (the rest
// of one, or bytes before their status): at least one for bytes that are not empty.
constexpr std::size_t MidiMessagesIn(std::span<const std::uint8_t> bytes) noexcept
{
    std::size_t messages = 0;
    int needed = -1;  // data bytes the current status takes; -1: no status (or inside sysex)
    int have = 0;
    bool inSysex = false, partial = false;
    for (const std::uint8_t b : bytes) {
        if (b >= 0xF8) {
            ++messages;  // real time, wherever it falls
        } else if (b == 0xF0) {
            ++messages;
            inSysex = true;
            needed = -1;
        } else if (b >= 0x80) {
            inSysex = false;
            if (b == 0xF7)
                continue;
            needed = MidiDataLength(b);
            have = 0;
            if (needed == 0)
                ++messages;
        } else if (!inSysex) {
            if (needed <= 0) {
                partial = partial || needed < 0;  // data of a message whose status came before
                continue;
            }
            if (++have == needed) {
                ++messages;
                have = 0;
            }
        }
    }
    if (have > 0)
        ++messages;  // a message cut short still was one
    return messages == 0 && (partial || !bytes.empty()) ? 1 : messages;
}

template <class Handler>
class MidiByteParser {
public:
    explicit MidiByteParser(Handler& handler) : handler_(handler) {}

    // The number of bytes taken: all of them, unless the handler refused a system-exclusive byte.
    std::size_t Feed(std::span<const std::uint8_t> bytes) noexcept
    {
        std::size_t taken = 0;
        while (taken < bytes.size() && Feed(bytes[taken]))
            ++taken;
        return taken;
    }

    bool Feed(std::uint8_t b) noexcept
    {
        if (b >= 0xF8) {  // real time: may fall anywhere, even inside sysex
            if (UndefinedMidiStatus(b))
                Undefined(b);
            else
                handler_.OnShort(b, 0, 0);
            return true;
        }
        if (inSysex_) {
            if (b < 0x80 || b == 0xF7) {
                if (!handler_.OnSysexByte(b))
                    return false;
                if (b == 0xF7) {
                    inSysex_ = false;
                    handler_.OnSysexEnd(true);
                }
                return true;
            }
            inSysex_ = false;  // a status byte cuts the message short
            handler_.OnSysexEnd(false);
        }
        if (b == 0xF0) {
            if (!handler_.OnSysexByte(b))
                return false;
            inSysex_ = true;
            runningStatus_ = 0;
            return true;
        }
        if (b >= 0x80) {
            const int length = MidiDataLength(b);
            runningStatus_ = length < 0 ? 0 : b;
            needed_ = length < 0 ? 0 : length;
            have_ = 0;
            if (length == 0) {
                if (UndefinedMidiStatus(b))
                    Undefined(b);
                else
                    handler_.OnShort(b, 0, 0);
                if (b >= 0xF0)
                    runningStatus_ = 0;
            }
            return true;
        }
        if (runningStatus_ == 0)
            return true;  // a data byte with no status to belong to
        if (needed_ == 0) {  // running status: the next message of the same kind begins
            needed_ = MidiDataLength(runningStatus_);
            have_ = 0;
        }
        data_[have_++] = b;
        if (have_ == needed_) {
            handler_.OnShort(runningStatus_, data_[0], needed_ > 1 ? data_[1] : 0);
            needed_ = 0;
            if (runningStatus_ >= 0xF0)
                runningStatus_ = 0;  // system common messages have no running status
        }
        return true;
    }

    void Reset() noexcept
    {
        inSysex_ = false;
        runningStatus_ = 0;
        needed_ = have_ = 0;
    }

private:
    void Undefined(std::uint8_t b) noexcept
    {
        if constexpr (requires { handler_.OnUndefined(b); })
            handler_.OnUndefined(b);
    }

    Handler& handler_;
    bool inSysex_ = false;
    std::uint8_t runningStatus_ = 0;
    int needed_ = 0;
    int have_ = 0;
    std::uint8_t data_[2] = {0, 0};
};

} // namespace keyshaper_platform
