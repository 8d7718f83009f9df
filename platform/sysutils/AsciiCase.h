#pragma once
// Text compared the way the old run-time library compared names: letters A to Z match a to z,
// every other byte only itself.

#include <algorithm>
#include <string_view>

inline namespace keyshaper_platform {

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace keyshaper_platform
