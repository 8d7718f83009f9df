/*
 * Turns the names of curve and help files into paths, looking in the session folder, the current
 * directory and the data folder. UseSessionFolder sets the one piece of shared state, which
 * NameToKeep and CurveFileToOpen read at each call, so under a session it has to come before them.
 * Those two are counterparts: one shortens a path for keeping, the other finds the file again.
 */
#include "app/life/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

std::string DataFolder()
{
    if (const QByteArray overridden = qgetenv("KEYSHAPER_DATA"); !overridden.isEmpty())
        return overridden.toStdString();
    return QDir(QCoreApplication::applicationDirPath() + "/../share/keyshaper").absolutePath().toStdString();
}

namespace {

std::string& ChosenSessionFolder()
{
    static std::string folder;
    return folder;
}

} // namespace

void UseSessionFolder(const std::string& folder) { ChosenSessionFolder() = folder; }

const std::string& SessionFolder() { return ChosenSessionFolder(); }

std::string NameToKeep(const std::string& file)
{
    if (SessionFolder().empty() || file.empty())
        return file;
    const QDir session(QString::fromStdString(SessionFolder()));
    // With the session folder /s/a, /s/a/c/x.vel becomes c/x.vel, while /s/b/x.vel becomes
    // ../b/x.vel and is therefore kept as it was given.
    const QString relative = session.relativeFilePath(QFileInfo(QString::fromStdString(file)).absoluteFilePath());
    return relative.startsWith("..") || QFileInfo(relative).isAbsolute() ? file : relative.toStdString();
}

std::string CurveFileToOpen(const std::string& name)
{
    const QString file = QString::fromStdString(name);
    if (!SessionFolder().empty() && !name.empty() && QFileInfo(file).isRelative()) {
        const QString inSession = QString::fromStdString(SessionFolder()) + "/" + file;
        if (QFileInfo::exists(inSession))
            return inSession.toStdString();
    }
    if (name.empty() || QFileInfo(file).isAbsolute() || QFileInfo::exists(file))
        return name;
    const QString shipped = QString::fromStdString(DataFolder()) + "/" + file;
    // A name found nowhere comes back as it was given, with no error raised here.
    return QFileInfo::exists(shipped) ? shipped.toStdString() : name;
}

std::string HelpFile() { return DataFolder() + "/kshape02.html"; }

std::string UserCurveFolder()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/keyshaper/curves").toStdString();
}

std::vector<std::string> CurveFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    const QDir dir(QString::fromStdString(folder));
    // Without QDir::CaseSensitive the pattern ignores case, so LOUD.VEL is listed too.
    for (const QFileInfo& file : dir.entryInfoList({"*.vel"}, QDir::Files | QDir::Readable, QDir::Name))
        files.push_back(file.absoluteFilePath().toStdString());
    return files;
}
