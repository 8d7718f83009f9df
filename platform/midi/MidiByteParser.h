#pragma once
// Splits a MIDI byte stream into messages: short messages (running status understood), real-time
// bytes wherever they fall, and system-exclusive bytes one by one with the end of each message.
// The handler has OnShort(status, data1, data2), OnSysexByte(byte) and OnSysexEnd(bool complete).

#include <cstddef>
#include <cstdint>
#include <span>

inline namespace keyshaper_platform {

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

template <class Handler>
class MidiByteParser {
public:
    explicit MidiByteParser(Handler& handler) : handler_(handler) {}

    void Feed(std::span<const std::uint8_t> bytes) noexcept
    {
        for (const std::uint8_t b : bytes)
            Feed(b);
    }

    void Feed(std::uint8_t b) noexcept
    {
        if (b >= 0xF8) {  // real time: may fall anywhere, even inside sysex
            handler_.OnShort(b, 0, 0);
            return;
        }
        if (inSysex_) {
            if (b < 0x80 || b == 0xF7) {
                handler_.OnSysexByte(b);
                if (b == 0xF7) {
                    inSysex_ = false;
                    handler_.OnSysexEnd(true);
                }
                return;
            }
            inSysex_ = false;  // a status byte cuts the message short
            handler_.OnSysexEnd(false);
        }
        if (b == 0xF0) {
            inSysex_ = true;
            runningStatus_ = 0;
            handler_.OnSysexByte(b);
            return;
        }
        if (b >= 0x80) {
            const int length = MidiDataLength(b);
            runningStatus_ = length < 0 ? 0 : b;
            needed_ = length < 0 ? 0 : length;
            have_ = 0;
            if (length == 0) {
                handler_.OnShort(b, 0, 0);
                if (b >= 0xF0)
                    runningStatus_ = 0;
            }
            return;
        }
        if (runningStatus_ == 0)
            return;  // a data byte with no status to belong to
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
    }

    void Reset() noexcept
    {
        inSysex_ = false;
        runningStatus_ = 0;
        needed_ = have_ = 0;
    }

private:
    Handler& handler_;
    bool inSysex_ = false;
    std::uint8_t runningStatus_ = 0;
    int needed_ = 0;
    int have_ = 0;
    std::uint8_t data_[2] = {0, 0};
};

} // namespace keyshaper_platform
