#pragma once
// One received MIDI message: a short message, or a system-exclusive block the event owns.

#include <cstdint>
#include <memory>

class TMidiEvent {
public:
    std::uint8_t MidiMessage = 0;  // status byte; 0xF0 for anything made from a sysex buffer
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;
    std::uint32_t Time = 0;        // driver time stamp, carried along to the output that sends it
    std::uint16_t SysexLength = 0;
    std::unique_ptr<std::uint8_t[]> Sysex;  // null for a short message; SysexLength bytes otherwise
};
