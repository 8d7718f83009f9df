#pragma once
// The main window under a session server: a save keeps everything in the session's folder (the
// settings and a copy of each curve in use and each keyboard's), the server hears when something
// is unsaved and whether the window is shown, and shows and hides it.

#include "app/life/SessionClient.h"

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;
class QTimer;
class TCurveDocument;
class TKeyboardCurves;

class TSessionLink : public QObject {
public:
    // What of the main window the session keeps and tells.
    struct Window {
        TCurveDocument& Curve;
        TCurveDocument& Release;
        TCurveDocument& Pressure;
        TKeyboardCurves& Keyboards;
        std::function<void()> WriteSettings;       // throws when they cannot be written
        std::function<std::string()> SettingsNow;  // what the settings would hold, to tell a change
        std::function<void(bool)> Show;            // shows (true) or hides the window
        std::function<void(const std::string&)> Saved;  // the note-on curve's file from now on
    };

    TSessionLink(TSessionClient& client, std::string folder, Window window);
    ~TSessionLink() override;

    // Saves everything into the session's folder; throws, saying what failed.
    void Save();
    // Something differs from what was last saved (or opened).
    bool Dirty() const;
    // The window was shown or hidden (by the server, or closed by the player).
    void WindowShown(bool shown);
    // Whether the session saved the window shown: how it starts.
    bool StartsShown() const;

    static constexpr const char* CurveName = "curve.vel";

private:
    std::string InFolder(const std::string& name) const;
    void KeepKeyboardCurves();
    void LookForChanges();

    TSessionClient& client_;
    std::string folder_;
    Window window_;
    QSocketNotifier* messages_ = nullptr;
    QTimer* changes_ = nullptr;
    std::string savedSettings_;
    bool toldDirty_ = false;
    bool shown_ = false;
};
