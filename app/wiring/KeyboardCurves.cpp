#include "app/wiring/KeyboardCurves.h"

#include "app/life/DataFolder.h"
#include "app/wiring/Settings.h"
#include "platform/profile/IniFile.h"
#include "platform/sysutils/StrToInt.h"

#include <algorithm>

namespace {

constexpr std::size_t MostBindings = 1000;

std::string Key(const char* what, std::size_t n) { return what + std::to_string(n); }

// The section's count as written; a count that is not a number (edited by hand) binds nothing.
std::size_t CountIn(const TIniFile& ini)
{
    const std::int32_t count = TryStrToInt(ini.ReadString(TKeyboardCurves::Section, "count", "0")).value_or(0);
    return static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(MostBindings)));
}

} // namespace

void TKeyboardCurves::Read()
{
    bindings_.clear();
    const TIniFile ini(SettingsFileName);
    const std::size_t n = CountIn(ini);
    // A binding that cannot be read (a value past the length a key may have) is refused alone,
    // and told once the others are in.
    std::string refused;
    for (std::size_t i = 1; i <= n; ++i) {
        try {
            const std::string keyboard = ini.ReadString(Section, Key("keyboard", i), "");
            const std::string curve = ini.ReadString(Section, Key("curve", i), "");
            if (!keyboard.empty() && !curve.empty())
                bindings_.emplace_back(keyboard, curve);
        } catch (const EIniFileException& e) {
            if (refused.empty())
                refused = e.Message;
        }
    }
    if (!refused.empty())
        throw EIniFileException(refused);
}

std::optional<std::string> TKeyboardCurves::CurveFor(const std::string& keyboard) const
{
    for (const auto& [name, curve] : bindings_)
        if (name == keyboard)
            return curve;
    return std::nullopt;
}

TKeyboardCurves::Brought TKeyboardCurves::WhatIsBrought(const std::string& keyboard, bool wired,
                                                         const std::string& curveInUse) const
{
    if (!wired)
        return {};
    const std::optional<std::string> bound = CurveFor(keyboard);
    if (!bound)
        return {Brought::Kind::NoCurve, {}};
    const std::string file = CurveFileToOpen(*bound);
    if (file == curveInUse || *bound == curveInUse)
        return {Brought::Kind::CurveInUse, {}};
    return {Brought::Kind::CurveToLoad, file};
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
    // The whole section in one commit: a crash leaves the old bindings or the new, never a mix.
    // Pairs past the new count are emptied, so that no stale pair comes back with a later count.
    const std::size_t written = std::min(std::max(CountIn(ini), bindings.size()), MostBindings);
    std::vector<TIniEntry> section{{Section, "count", std::to_string(bindings.size())}};
    for (std::size_t i = 1; i <= written; ++i) {
        const bool kept = i <= bindings.size();
        section.push_back({Section, Key("keyboard", i), kept ? bindings[i - 1].first : ""});
        section.push_back({Section, Key("curve", i), kept ? bindings[i - 1].second : ""});
    }
    ini.WriteStrings(section);
    bindings_ = bindings;
}
