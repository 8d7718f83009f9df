#pragma once
// A curve file read the plain way, line by line, for tests that compare against what the code
// under test loads.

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
