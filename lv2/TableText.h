#pragma once
// The curve as the plugin's state and presets keep it: the 128 entries as decimal numbers
// separated by spaces, readable in a saved project.

#include "velocity/VelocityMap.h"

#include <optional>
#include <string>
#include <string_view>

std::string VelocityTableText(const TVelocityTable& table);
// Nothing unless the text holds exactly 128 integers.
std::optional<TVelocityTable> VelocityTableFromText(std::string_view text);
