/*
 * Keeps pairs of keyboard name and curve file in the settings file, with a copy in memory. Read
 * fills that copy and CurveFor looks only there. Bind and Forget change a second copy and hand it
 * to Write, which stores it before making it current, so a write that throws leaves bindings_ as
 * it was.
 */
#include "app/KeyboardCurves.h"

#include "app/Settings.h"
#include "platform/profile/IniFile.h"

#include <algorithm>

namespace {

std::string Key(const char* what, std::size_t n) { return what + std::to_string(n); }

} // namespace

void TKeyboardCurves::Read()
{
    bindings_.clear();
    const TIniFile ini(SettingsFileName);
    const std::string count = ini.ReadString(Section, "count", "0");
    // Text that is no number counts as 0, and the limit of 1000 keeps a damaged count from running
    // the loop on.
    const std::size_t n = std::min<std::size_t>(std::strtoul(count.c_str(), nullptr, 10), 1000);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string keyboard = ini.ReadString(Section, Key("keyboard", i), "");
        const std::string curve = ini.ReadString(Section, Key("curve", i), "");
        // Half a pair is useless, so it is dropped; the slots that Write blanks look like this
        // too.
        if (!keyboard.empty() && !curve.empty())
            bindings_.emplace_back(keyboard, curve);
    }
}

std::optional<std::string> TKeyboardCurves::CurveFor(const std::string& keyboard) const
{
    for (const auto& [name, curve] : bindings_)
        if (name == keyboard)
            return curve;
    return std::nullopt;
}

void TKeyboardCurves::Bind(const std::string& keyboard, const std::string& curveFile)
{
    auto bindings = bindings_;
    const auto bound = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.first == keyboard; });
    if (bound != bindings.end())
        bound->second = curveFile;
    else
        bindings.emplace_back(keyboard, curveFile);
    Write(bindings);
}

void TKeyboardCurves::Forget(const std::string& keyboard)
{
    auto bindings = bindings_;
    std::erase_if(bindings, [&](const auto& b) { return b.first == keyboard; });
    if (bindings.size() != bindings_.size())
        Write(bindings);
}

void TKeyboardCurves::Write(const std::vector<std::pair<std::string, std::string>>& bindings)
{
    TIniFile ini(SettingsFileName);
    const std::string before = ini.ReadString(Section, "count", "0");
    // Old slots are covered as well: with 5 pairs stored and 3 left, slots 4 and 5 are blanked.
    const std::size_t written = std::max<std::size_t>(std::strtoul(before.c_str(), nullptr, 10), bindings.size());
    // The count first goes down to what is certain, so that a write cut off half-way never makes
    // a keyboard take another one's curve.
    ini.WriteString(Section, "count", "0");
    for (std::size_t i = 1; i <= std::min<std::size_t>(written, 1000); ++i) {
        const bool kept = i <= bindings.size();
        ini.WriteString(Section, Key("keyboard", i), kept ? bindings[i - 1].first : "");
        ini.WriteString(Section, Key("curve", i), kept ? bindings[i - 1].second : "");
    }
    ini.WriteString(Section, "count", std::to_string(bindings.size()));
    bindings_ = bindings;
}
