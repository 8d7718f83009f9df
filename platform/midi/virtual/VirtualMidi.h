#pragma once
// The virtual backend's cables, for tests and for machines without a MIDI system: what is sent
// to virtual output n arrives at virtual input n.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Renames the cables (default "Virtual 1", "Virtual 2" each way); only while nothing is open.
bool VirtualMidiSetDevices(std::vector<std::string> inputs, std::vector<std::string> outputs);

// Delivers bytes into input cable n as its delivery thread would, on the caller's thread.
// false when no open input listens on that cable.
bool VirtualMidiInject(unsigned cable, std::span<const std::uint8_t> bytes);

// Everything sent to output cable n since the last call, one entry per send.
std::vector<std::vector<std::uint8_t>> VirtualMidiTakeSent(unsigned cable);
