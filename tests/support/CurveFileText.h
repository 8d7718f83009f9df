#pragma once
// A curve file read and written the plain way, line by line, for tests that compare against what
// the code under test loads.

#include <array>
#include <fstream>
#include <string>

inline std::array<int, 128> ReadCurveFile(const std::string& path)
{
    std::array<int, 128> table{};
    std::ifstream file(path);
    std::string line;
    for (int& entry : table) {
        std::getline(file, line);
        entry = std::stoi(line);
    }
    return table;
}

// The text of a curve file holding these values, with CR LF line ends.
inline std::string CurveFileText(const std::array<int, 128>& table)
{
    std::string text;
    for (const int entry : table)
        text += std::to_string(entry) + "\r\n";
    return text;
}
