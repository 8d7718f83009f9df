/*
 * Walks the kernel's mount table line by line and keeps the longest mount point that is the path
 * itself or a folder above it. The comparison is on the text alone: a relative path is first put
 * after the working folder, and links and .. in it are not resolved. A table that cannot be opened
 * yields no lines, so the answer is empty.
 */
#include "app/life/MountOf.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

// mountinfo writes a space, a tab, a newline and a backslash in a name as octal escapes.
std::string Unescaped(const std::string& field)
{
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                // The digits 040 give 32, a space.
                plain += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        plain += field[i];
    }
    return plain;
}

bool Holds(const std::string& mountPoint, const std::string& path)
{
    // The root ends in its own slash, so the test below would miss /home.
    if (mountPoint == "/")
        return true;
    // The next character must be a slash: /mnt/a holds /mnt/a/x but not /mnt/ab.
    return path.compare(0, mountPoint.size(), mountPoint) == 0 && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::string MountHolding(const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        std::vector<char> folder(4096);
        if (!::getcwd(folder.data(), folder.size()))
            return {};
        absolute = std::string(folder.data()) + "/" + absolute;
    }
    std::ifstream table("/proc/self/mountinfo");
    std::string line, found, best;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        // The number of optional fields before the lone dash varies, so type and source are read
        // from after it.
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string type, source;
        fields >> type >> source;
        if (before.size() < 5)
            continue;
        const std::string mountPoint = Unescaped(before[4]);
        // The last of equal mount points is the one on top.
        if (Holds(mountPoint, absolute) && mountPoint.size() >= best.size()) {
            best = mountPoint;
            found = mountPoint + " (" + type + " " + Unescaped(source) + ")";
        }
    }
    return found;
}
