/*
 * Ties the main window to a session server through the Qt event loop: a socket notifier hands
 * incoming messages to the client, which calls back to save or to show the window, while a timer
 * polls for unsaved changes. A save writes the curves into the folder first, then points the file
 * names there, then writes the settings that hold those names. Unsaved settings are judged against
 * the text kept at construction or at the last save.
 */
#include "app/wiring/SessionLink.h"

#include "app/life/DataFolder.h"
#include "app/wiring/CurveDocument.h"
#include "app/wiring/KeyboardCurves.h"
#include "app/wiring/Settings.h"
#include "platform/profile/IniFile.h"
#include "platform/sysutils/Exception.h"
#include "velocity/VelocityFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <numeric>
#include <span>

namespace {

constexpr const char* SessionSection = "session";

bool Identity(const TVelocityTable& curve)
{
    TVelocityTable identity{};
    std::iota(identity.begin(), identity.end(), std::int16_t{0});
    return curve == identity;
}

} // namespace

TSessionLink::TSessionLink(TSessionClient& client, std::string folder, Window window)
    : client_(client), folder_(std::move(folder)), window_(std::move(window))
{
    messages_ = new QSocketNotifier(client_.Fd(), QSocketNotifier::Read, this);
    connect(messages_, &QSocketNotifier::activated, this, [this] { client_.Receive(); });
    // A failure goes back as its text and success as an empty string, so no std::exception from
    // Save passes through the client.
    client_.OnSave = [this]() -> std::string {
        try {
            Save();
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    client_.OnShowWindow = [this](bool shown) { window_.Show(shown); };
    savedSettings_ = window_.SettingsNow();
    changes_ = new QTimer(this);
    changes_->setInterval(250);
    connect(changes_, &QTimer::timeout, this, [this] { LookForChanges(); });
    changes_->start();
    // Matches toldDirty_, which starts false: from here on LookForChanges speaks only when the
    // state flips.
    client_.TellDirty(false);
}

TSessionLink::~TSessionLink()
{
    // Both callbacks capture this, and the client is only borrowed: a message that comes later
    // must not find them.
    client_.OnSave = nullptr;
    client_.OnShowWindow = nullptr;
}

std::string TSessionLink::InFolder(const std::string& name) const { return folder_ + "/" + name; }

void TSessionLink::Save()
{
    if (!QDir().mkpath(QString::fromStdString(folder_)))
        throw EInOutError(QCoreApplication::translate("TSessionLink", "Cannot make the session folder %1")
                              .arg(QString::fromStdString(folder_))
                              .toStdString(),
                          0);
    SaveVelocityTable(InFolder(CurveName), Vel);
    // The settings store this global's name, so it must point at the session's copy before they
    // are written below.
    velfile = InFolder(CurveName);
    window_.Curve.Kept(velfile, Vel);
    window_.Saved(velfile);
    // The release and pressure curves once chosen (or drawn): each a file of the session's.
    for (const auto& [name, file, curve, document] :
         {std::tuple{"release.vel", &releasefile, &ReleaseVel, &window_.Release},
          std::tuple{"pressure.vel", &pressurefile, &PressureVel, &window_.Pressure}}) {
        // An empty name already means the identity, so an untouched curve needs no file. A curve
        // with a name is written even when it is the identity, since its file may hold another
        // shape.
        if (file->empty() && Identity(*curve))
            continue;
        SaveVelocityTable(InFolder(name), *curve);
        *file = InFolder(name);
        document->Kept(*file, *curve);
    }
    KeepKeyboardCurves();
    window_.WriteSettings();
    const TIniEntry window{SessionSection, "window", shown_ ? "shown" : "hidden"};
    TIniFile(SettingsFileName).WriteStrings(std::span(&window, 1));
    // Taken after the write, so that a throw above leaves the old baseline, and after the names
    // moved, so that the move itself does not count as a change.
    savedSettings_ = window_.SettingsNow();
    LookForChanges();
}

void TSessionLink::KeepKeyboardCurves()
{
    // Each keyboard's curves copied into the session, under their own names, and bound there.
    const QString keyboards = QString::fromStdString(InFolder("keyboards"));
    const auto copied = [&](const std::string& file) -> std::string {
        if (file.empty())
            return file;
        const std::string from = CurveFileToOpen(file);
        if (NameToKeep(from) != from)
            return NameToKeep(from);  // in the session already
        QDir().mkpath(keyboards);
        const TVelocityTable curve = LoadVelocityTable(from);
        // Two curves of one name from two folders each keep a copy of their own.
        const QFileInfo name(QString::fromStdString(from));
        std::string to = (keyboards + "/" + name.fileName()).toStdString();
        // With another curve already in grand.vel this tries grand-2.vel, then grand-3.vel, and
        // stops at a free name or at a file holding this very curve, so saving again reuses the
        // copy.
        for (int n = 2; QFileInfo::exists(QString::fromStdString(to)) && LoadVelocityTable(to) != curve; ++n)
            to = (keyboards + "/" + name.completeBaseName() + "-" + QString::number(n) + ".vel").toStdString();
        SaveVelocityTable(to, curve);
        return NameToKeep(to);
    };
    for (const std::string& keyboard : window_.Keyboards.Keyboards()) {
        const std::optional<std::string> curve = window_.Keyboards.CurveFor(keyboard);
        const TKeyboardCurves::OtherCurves others = window_.Keyboards.OtherCurvesFor(keyboard);
        const std::string kept = curve ? copied(*curve) : std::string();
        const TKeyboardCurves::OtherCurves keptOthers{copied(others.Release), copied(others.Pressure)};
        if ((curve && kept != *curve) || keptOthers.Release != others.Release || keptOthers.Pressure != others.Pressure)
            window_.Keyboards.Bind(keyboard, kept, keptOthers);
    }
}

bool TSessionLink::Dirty() const
{
    // The settings are compared by content: one changed and then put back is no longer unsaved.
    return window_.Curve.Changed() || window_.Release.Changed() || window_.Pressure.Changed() ||
           window_.SettingsNow() != savedSettings_;
}

void TSessionLink::LookForChanges()
{
    if (const bool dirty = Dirty(); dirty != toldDirty_) {
        toldDirty_ = dirty;
        client_.TellDirty(dirty);
    }
}

void TSessionLink::WindowShown(bool shown)
{
    shown_ = shown;
    client_.TellWindowShown(shown);
}

bool TSessionLink::StartsShown() const
{
    try {
        // A missing key, or a value other than "shown", starts the window hidden, as does a file
        // that cannot be read.
        return TIniFile(SettingsFileName).ReadString(SessionSection, "window", "hidden") == "shown";
    } catch (const std::exception&) {
        return false;
    }
}
