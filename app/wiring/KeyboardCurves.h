#pragma once
// Each keyboard its own curve: the curve file bound to an input device's name, kept in the
// settings file in a section of its own ([keyboards]: count, then keyboardN and curveN in pairs,
// since a device's name may hold anything a key may not). The designed keys keep their meaning.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TKeyboardCurves {
public:
    static constexpr const char* Section = "keyboards";

    // The bindings as the settings file holds them; none when it holds none. Throws as the
    // settings file's reading does.
    void Read();
    // Binds (or binds anew) and writes the section at once; throws as a settings write does,
    // leaving the bindings as they were.
    void Bind(const std::string& keyboard, const std::string& curveFile);
    // Removes a keyboard's binding (nothing when it has none) and writes the section at once.
    void Forget(const std::string& keyboard);

    std::optional<std::string> CurveFor(const std::string& keyboard) const;

    // What a keyboard that has just been wired (or not) brings, against the curve in use.
    struct Brought {
        enum class Kind {
            Nothing,       // not wired: a keyboard that is not there brings nothing
            NoCurve,       // wired, bound to nothing: the curve in use stays, as the user's
            CurveInUse,    // its curve is the one in use already
            CurveToLoad,   // its curve, to be loaded as Load does
        } What = Kind::Nothing;
        std::string File;  // for CurveToLoad: the file to load
    };
    Brought WhatIsBrought(const std::string& keyboard, bool wired, const std::string& curveInUse) const;

private:
    void Write(const std::vector<std::pair<std::string, std::string>>& bindings);
    std::vector<std::pair<std::string, std::string>> bindings_;
};
