/*
 * Keeps a list of bindings in memory in step with numbered slots in the settings file. Read fills
 * the list and notes the slots it had to refuse; lookups and changes alike then find a keyboard by
 * its port name first and its device second. Bind, BindKeys, LearnDevice and Forget each alter a
 * copy of the list and hand it to Write, which replaces the list once the file has taken it. Read
 * has to come before any change, because Write empties the slots that the list does not account
 * for.
 */
#include "app/wiring/KeyboardCurves.h"

#include "app/life/DataFolder.h"
#include "app/wiring/Settings.h"
#include "platform/profile/IniFile.h"
#include "platform/sysutils/StrToInt.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t MostBindings = 1000;

std::string Key(const char* what, std::size_t n) { return what + std::to_string(n); }

// The section's count as written; a count that is not a number (edited by hand) binds nothing.
std::size_t CountIn(const TIniFile& ini)
{
    const std::int32_t count = TryStrToInt(ini.ReadString(TKeyboardCurves::Section, "count", "0")).value_or(0);
    // Clamped while still signed, since a negative count cast to size_t would become huge: -5
    // gives 0, and 5000 gives 1000.
    return static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(MostBindings)));
}

} // namespace

void TKeyboardCurves::Read()
{
    bindings_.clear();
    refused_.clear();
    // An optional, so that the file opened inside the try block can still be read after it.
    std::optional<TIniFile> read;
    std::size_t n = 0;
    try {
        read.emplace(SettingsFileName);
        n = CountIn(*read);
    } catch (const std::exception& e) {
        // The list is already cleared here, so a write would empty the slots in the file; a
        // non-empty unread_ makes MayChange refuse it.
        unread_ = e.what();
        throw;
    }
    const TIniFile& ini = *read;
    // A binding that cannot be read (a value past the length a key may have) is refused alone,
    // kept as it is, and told once the others are in.
    std::string refused;
    for (std::size_t i = 1; i <= n; ++i) {
        try {
            const std::string keyboard = ini.ReadString(Section, Key("keyboard", i), "");
            const std::string curve = ini.ReadString(Section, Key("curve", i), "");
            const std::string line = ini.ReadString(Section, Key("keys", i), "");
            const TKeyCorrectionText keys = line.empty() ? TKeyCorrectionText{} : ParseKeyCorrectionLine(line);
            // Text that is there but does not parse is thrown to the handler at the end of this
            // loop's body, so it costs this slot alone; an empty line just means no correction.
            if (!line.empty() && !keys.Keys)
                throw EIniFileException(
                    QCoreApplication::translate("TKeyboardCurves", "The key correction of %1 in %2 (%3) cannot be read: %4. "
                                                                   "That keyboard's binding is left in the file as it is, "
                                                                   "and not used until it is mended.")
                        .arg(QString::fromStdString(PrintableText(keyboard)), QString::fromStdString(SettingsFileName),
                             QString::fromStdString(Key("keys", i)), QString::fromStdString(keys.Why))
                        .toStdString());
            const OtherCurves others{ini.ReadString(Section, Key("release", i), ""), ini.ReadString(Section, Key("pressure", i), "")};
            // A slot counts with a keyboard name and at least one thing bound to it, so the
            // emptied slots that Write leaves between others are passed over. The slot number i is
            // kept, as gaps make it differ from the position in the list.
            if (!keyboard.empty() && (!curve.empty() || keys.Keys || !others.Release.empty() || !others.Pressure.empty()))
                bindings_.push_back({keyboard, curve, keys.Keys, i, others, ini.ReadString(Section, Key("device", i), "")});
        } catch (const EIniFileException& e) {
            refused_.push_back(i);
            if (refused.empty())
                refused = e.Message;
        }
    }
    // Cleared before the throw below: with single slots refused, the other bindings are in use and
    // may be changed.
    unread_.clear();
    if (!refused.empty())
        throw EIniFileException(refused);
}

void TKeyboardCurves::MayChange() const
{
    if (!unread_.empty())
        throw EIniFileException(QCoreApplication::translate("TKeyboardCurves", "The keyboards' bindings in %1 could not be read "
                                                                               "(%2), so none is changed: the file stays as it "
                                                                               "is until it can be read.")
                                    .arg(QString::fromStdString(SettingsFileName), QString::fromStdString(unread_))
                                    .toStdString());
}

std::size_t TKeyboardCurves::FreeSlot(const std::vector<Binding>& bindings) const
{
    // The lowest number that neither a binding nor a refused slot holds: with bindings in 1 and 3
    // and slot 2 refused, it is 4. Taking a refused number would lose the new binding, since Write
    // skips those slots.
    for (std::size_t slot = 1;; ++slot)
        if (std::none_of(bindings.begin(), bindings.end(), [&](const Binding& b) { return b.Slot == slot; }) &&
            std::find(refused_.begin(), refused_.end(), slot) == refused_.end())
            return slot;
}

namespace {

// A keyboard's binding in `bindings`: by its port's name, else by the device that port is now.
template <class Bindings>
auto FindBinding(Bindings& bindings, const std::string& keyboard, const std::function<std::string(const std::string&)>& deviceOf)
{
    // The name wins over the device, so deviceOf is asked only when no binding has this port name.
    const auto byName = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.Keyboard == keyboard; });
    if (byName != bindings.end() || !deviceOf)
        return byName;
    const std::string device = deviceOf(keyboard);
    if (device.empty())
        return bindings.end();
    // Bindings that do not know their device are left out of this comparison.
    return std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return !b.Device.empty() && b.Device == device; });
}

} // namespace

const TKeyboardCurves::Binding* TKeyboardCurves::Find(const std::string& keyboard) const
{
    const auto found = FindBinding(bindings_, keyboard, deviceOf_);
    return found == bindings_.end() ? nullptr : &*found;
}

std::vector<TKeyboardCurves::Binding>::iterator TKeyboardCurves::FindIn(std::vector<Binding>& bindings,
                                                                        const std::string& keyboard) const
{
    return FindBinding(bindings, keyboard, deviceOf_);
}

// A binding found by its device gets the port's present name here, so the next lookup finds it by
// name. A device that is unknown now does not erase the one learnt earlier.
void TKeyboardCurves::Take(Binding& binding, const std::string& keyboard) const
{
    binding.Keyboard = keyboard;
    if (deviceOf_)
        if (const std::string device = deviceOf_(keyboard); !device.empty())
            binding.Device = device;
}

std::optional<std::string> TKeyboardCurves::CurveFor(const std::string& keyboard) const
{
    const Binding* b = Find(keyboard);
    // Empty both for a keyboard without a binding and for one bound only to a correction or to
    // other curves.
    return b && !b->Curve.empty() ? std::optional(b->Curve) : std::nullopt;
}

std::optional<TKeyCorrection> TKeyboardCurves::KeysFor(const std::string& keyboard) const
{
    const Binding* b = Find(keyboard);
    return b ? b->Keys : std::nullopt;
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
    // The curve in use may be given as the binding spells it or as CurveFileToOpen returns it;
    // either match avoids loading it again.
    if (file == curveInUse || *bound == curveInUse)
        return {Brought::Kind::CurveInUse, {}};
    return {Brought::Kind::CurveToLoad, file};
}

void TKeyboardCurves::Bind(const std::string& keyboard, const std::string& curveFile, const std::optional<OtherCurves>& others)
{
    auto bindings = bindings_;
    auto bound = FindIn(bindings, keyboard);
    if (bound == bindings.end()) {
        bindings.push_back({keyboard, curveFile, std::nullopt, FreeSlot(bindings)});
        // push_back may move the elements, so the iterator is taken anew.
        bound = bindings.end() - 1;
    }
    Take(*bound, keyboard);
    bound->Curve = curveFile;
    // Without others, a binding that exists keeps its release and pressure files.
    if (others)
        bound->Others = *others;
    Write(std::move(bindings));
}

TKeyboardCurves::OtherCurves TKeyboardCurves::OtherCurvesFor(const std::string& keyboard) const
{
    const Binding* b = Find(keyboard);
    return b ? b->Others : OtherCurves{};
}

void TKeyboardCurves::BindKeys(const std::string& keyboard, const std::optional<TKeyCorrection>& keys)
{
    auto bindings = bindings_;
    const auto bound = FindIn(bindings, keyboard);
    if (bound != bindings.end()) {
        Take(*bound, keyboard);
        bound->Keys = keys;
    } else if (keys)
        bindings.push_back({keyboard, {}, keys, FreeSlot(bindings)});
    // Taking away the correction may leave a binding with nothing in it; it is dropped, and Write
    // then empties its slot.
    std::erase_if(bindings, [](const Binding& b) { return b.Curve.empty() && !b.Keys && b.Others.Release.empty() && b.Others.Pressure.empty(); });
    Write(std::move(bindings));
}

void TKeyboardCurves::LearnDevice(const std::string& keyboard)
{
    const Binding* known = Find(keyboard);
    // Besides having nothing to learn, this stops while unread_ is set, when Write would only
    // throw.
    if (!known || !known->Device.empty() || !deviceOf_ || deviceOf_(keyboard).empty() || !unread_.empty())
        return;
    auto bindings = bindings_;
    Take(*FindIn(bindings, keyboard), keyboard);
    // Write replaces bindings_ as its last step, so after a failure the device is still empty
    // there and the next call tries again.
    try {
        Write(std::move(bindings));
    } catch (const std::exception&) {
    }
}

void TKeyboardCurves::Forget(const std::string& keyboard)
{
    auto bindings = bindings_;
    if (const auto bound = FindIn(bindings, keyboard); bound != bindings.end()) {
        bindings.erase(bound);
        Write(std::move(bindings));
    }
}

void TKeyboardCurves::Write(std::vector<Binding> bindings)
{
    MayChange();
    TIniFile ini(SettingsFileName);
    // The whole section in one commit: a crash leaves the old bindings or the new, never a mix.
    // Each binding keeps its number, and a refused one its lines; a number no binding has any
    // more is emptied, so that no stale one comes back with a later count.
    std::size_t count = 0;
    for (const Binding& b : bindings)
        count = std::max(count, b.Slot);
    // Refused slots raise the count too; otherwise the next Read would stop short of them.
    for (const std::size_t slot : refused_)
        count = std::max(count, slot);
    count = std::min(count, MostBindings);
    // Goes as far as the old count when that is higher: with 5 in the file and 3 now the highest
    // slot, slots 4 and 5 are emptied as well.
    const std::size_t written = std::min(std::max(CountIn(ini), count), MostBindings);
    std::vector<TIniEntry> section{{Section, "count", std::to_string(count)}};
    for (std::size_t i = 1; i <= written; ++i) {
        // No entry is made for a refused slot, which leaves its lines in the file untouched.
        if (std::find(refused_.begin(), refused_.end(), i) != refused_.end())
            continue;
        const auto kept = std::find_if(bindings.begin(), bindings.end(), [&](const Binding& b) { return b.Slot == i; });
        const bool there = kept != bindings.end();
        section.push_back({Section, Key("keyboard", i), there ? kept->Keyboard : ""});
        section.push_back({Section, Key("curve", i), there ? kept->Curve : ""});
        // A keyboard without a correction leaves no key for one, so that files stay as they were.
        const std::string keys = there && kept->Keys ? KeyCorrectionLine(*kept->Keys) : "";
        // An empty value is written only over one that is there, as when a correction has been
        // removed; the optional keys below follow the same rule.
        if (!keys.empty() || !ini.ReadString(Section, Key("keys", i), "").empty())
            section.push_back({Section, Key("keys", i), keys});
        for (const auto& [name, file] : {std::pair{"release", there ? kept->Others.Release : std::string()},
                                         {"pressure", there ? kept->Others.Pressure : std::string()},
                                         {"device", there ? kept->Device : std::string()}})
            if (!file.empty() || !ini.ReadString(Section, Key(name, i), "").empty())
                section.push_back({Section, Key(name, i), file});
    }
    ini.WriteStrings(section);
    // Reached only when the write did not throw, so the list never runs ahead of the file.
    bindings_ = std::move(bindings);
}

std::vector<std::string> TKeyboardCurves::Keyboards() const
{
    std::vector<std::string> keyboards;
    for (const Binding& binding : bindings_)
        keyboards.push_back(binding.Keyboard);
    return keyboards;
}
