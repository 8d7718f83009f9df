#pragma once
// Text compared the way the old run-time library compared names: letters A to Z match a to z,
// every other byte only itself.

#include <algorithm>
#include <string>
#include <string_view>

inline namespace keyshaper_platform {

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The text with A to Z made a to z: a key under which SameIgnoringAsciiCase texts meet.
inline std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

} // namespace keyshaper_platform
