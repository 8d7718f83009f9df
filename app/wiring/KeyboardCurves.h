#pragma once
// Each keyboard its own curve and its own key correction: the curve file and the correction bound
// to an input device's name, kept in the settings file in a section of its own ([keyboards]:
// count, then keyboardN, curveN and keysN, since a device's name may hold anything a key may not;
// keysN lists "key:steps" for the keys that have a correction; releaseN and pressureN the release
// and pressure curves' files, once chosen). The designed keys keep their meaning.

#include "velocity/KeyCorrection.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TKeyboardCurves {
public:
    static constexpr const char* Section = "keyboards";
    // Which device an input's port is now (its hardware; empty: unknown). A binding keeps the
    // device beside the port's name (deviceN) and is found by it when the port's name changed.
    void KnowDevicesBy(std::function<std::string(const std::string& keyboard)> deviceOf) { deviceOf_ = std::move(deviceOf); }

    // The bindings as the settings file holds them; none when it holds none. Throws as the
    // settings file's reading does. A binding that cannot be read is refused alone and kept in
    // the file as it is; settings that cannot be read at all refuse every change of a binding
    // until they are read again, so that nothing unread is ever written over.
    void Read();
    // The release and pressure curves' files a keyboard brings (empty: none).
    struct OtherCurves {
        std::string Release, Pressure;
    };
    // Binds (or binds anew) and writes the section at once; throws as a settings write does,
    // leaving the bindings as they were. With `others`, the release and pressure curves too.
    void Bind(const std::string& keyboard, const std::string& curveFile,
              const std::optional<OtherCurves>& others = std::nullopt);
    // A keyboard wired now whose binding does not know its device yet learns it (written at once;
    // a write that fails leaves it to be learnt the next time).
    void LearnDevice(const std::string& keyboard);
    // Removes a keyboard's binding (nothing when it has none) and writes the section at once.
    void Forget(const std::string& keyboard);
    // Binds a key correction to the keyboard (none: it plays as played) and writes the section at
    // once; its curve stays bound as it was.
    void BindKeys(const std::string& keyboard, const std::optional<TKeyCorrection>& keys);

    std::optional<std::string> CurveFor(const std::string& keyboard) const;
    // The keyboards bound, in the section's order.
    std::vector<std::string> Keyboards() const;
    OtherCurves OtherCurvesFor(const std::string& keyboard) const;
    std::optional<TKeyCorrection> KeysFor(const std::string& keyboard) const;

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
    struct Binding {
        std::string Keyboard;
        std::string Curve;                  // empty: none
        std::optional<TKeyCorrection> Keys;
        std::size_t Slot = 0;               // its number in the section: kept, so others stay put
        OtherCurves Others{};
        std::string Device{};               // the keyboard's hardware when bound; empty: unknown
    };
    // A keyboard's binding: by its port's name, else by the device that port is now.
    const Binding* Find(const std::string& keyboard) const;
    std::vector<Binding>::iterator FindIn(std::vector<Binding>& bindings, const std::string& keyboard) const;
    // A binding taken by a keyboard, which it keeps by its name and device from now on.
    void Take(Binding& binding, const std::string& keyboard) const;
    void Write(std::vector<Binding> bindings);
    // Throws, saying why, while the section was not read.
    void MayChange() const;
    std::size_t FreeSlot(const std::vector<Binding>& bindings) const;
    std::vector<Binding> bindings_;
    std::vector<std::size_t> refused_;  // slots that could not be read: never written
    std::string unread_;                // why the settings could not be read; empty once read
    std::function<std::string(const std::string&)> deviceOf_;
};
