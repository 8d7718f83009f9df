#include "app/life/Display.h"
#include "app/life/ProgramLog.h"

#include "platform/sysutils/StrToInt.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>

#include <unistd.h>

bool RunningHeadless()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {

// Whether the Wayland socket WAYLAND_DISPLAY names is there: a name alone lives in XDG_RUNTIME_DIR.
// Without it the Wayland library would only write its own complaint to stderr before anything else.
bool WaylandSocketThere()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.startsWith('/'))
        return ::access(name.constData(), F_OK) == 0;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && ::access((runtime + "/" + name).constData(), F_OK) == 0;
}

// Platforms that end the program (they abort) when their device is not there, instead of
// failing so that the next one is tried: left out of the list then.
bool AbortsWithoutItsDevice(const QByteArray& platform)
{
    const QByteArray name = platform.split(':').constFirst();
    if (name == "linuxfb")
        return ::access("/dev/fb0", F_OK) != 0;
    if (name == "eglfs")
        return ::access("/dev/dri", F_OK) != 0 && ::access("/dev/fb0", F_OK) != 0;
    return false;
}

} // namespace

void ChooseDisplayPlatforms()
{
    // Qt tries a list in order; offscreen is always there, last, so that a platform the user
    // named whose display cannot be opened (or whose plugin is missing) leaves the program
    // running without a window rather than aborting it.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        QByteArrayList chosen;
        for (const QByteArray& platform : qgetenv("QT_QPA_PLATFORM").split(';'))
            if (!AbortsWithoutItsDevice(platform))
                chosen.append(platform);
        if (!chosen.contains("offscreen"))
            chosen.append("offscreen");
        qputenv("QT_QPA_PLATFORM", chosen.join(';'));
        return;
    }
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && WaylandSocketThere())
        platforms += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
}

std::string NamedDisplays()
{
    std::string named;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(variable))
            named += (named.empty() ? "" : " or ") + std::string(variable) + "=" + qEnvironmentVariable(variable).toStdString();
    return named;
}

bool OnOffscreenPlatform() { return QGuiApplication::platformName() == "offscreen"; }

void TellRunningHeadless(const std::string& why, const std::string& settingsFolder)
{
    SayOnStderr(QCoreApplication::translate("TDisplay", "%1: running without a window on the saved settings in %2; "
                                                        "Ctrl+C or kill %3 (SIGTERM) ends it")
                    .arg(QString::fromStdString(why), QString::fromStdString(settingsFolder))
                    .arg(::getpid()));
}
