/*
 * Writes a velocity table as spaced decimal text and reads it back, giving no table at all when
 * the text does not fit exactly.
 */
#include "lv2/TableText.h"

#include <charconv>

std::string VelocityTableText(const TVelocityTable& table)
{
    std::string text;
    for (const std::int16_t entry : table) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(entry);
    }
    return text;
}

std::optional<TVelocityTable> VelocityTableFromText(std::string_view text)
{
    TVelocityTable table{};
    std::size_t entries = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (true) {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
        if (at == end)
            break;
        // Once 128 entries are filled, anything but blanks refuses the text; a 129th number would
        // land past the array's end.
        if (entries == table.size())
            return std::nullopt;
        std::int16_t value = 0;
        // A value outside 16 bits, such as 40000, is an error too.
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc())
            return std::nullopt;
        table[entries++] = value;
        at = next;
    }
    if (entries != table.size())
        return std::nullopt;
    return table;
}
