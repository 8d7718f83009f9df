/*
 * Asks for a file name and keeps it for the caller. Execute gets the name from Ask, which a
 * subclass can override, then completes it and stores it in fileName_; after a cancel the earlier
 * name stays. The kind of dialog and the kind of files choose its mode, filter and suffix.
 */
#include "app/widgets/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

QString TVelocityFileDialog::Filter(Files files)
{
    switch (files) {
    case Files::Keys:
        return tr("Key File (*.keys)");
    case Files::Interchange:
        return tr("Point list or SFZ (*.txt *.sfz);;All files (*)");
    case Files::Curves:
        break;
    }
    return tr("Velocity File (*.vel)");
}

std::optional<std::string> TVelocityFileDialog::Ask(const std::string& startFolder, const std::string& shippedFolder)
{
    QFileDialog dialog(parent_, QString(), QString::fromStdString(startFolder), Filter(files_));
    dialog.setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind_ == Kind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (kind_ == Kind::Save)
        dialog.setDefaultSuffix(Suffix(files_));  // so that the overwrite question asks about the real name
    // setSidebarUrls replaces the whole list, so the folder is appended to the places already
    // there.
    if (!shippedFolder.empty()) {
        QList<QUrl> places = dialog.sidebarUrls();
        places.append(QUrl::fromLocalFile(QString::fromStdString(shippedFolder)));
        dialog.setSidebarUrls(places);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().constFirst().toStdString();
    return std::nullopt;
}

bool TVelocityFileDialog::Execute(const std::string& startFolder, const std::string& shippedFolder)
{
    const std::optional<std::string> chosen = Ask(startFolder, shippedFolder);
    if (!chosen || chosen->empty())
        return false;
    fileName_ = *chosen;
    // Ask may be overridden and so bypass the dialog's default suffix: for curves "soft" becomes
    // "soft.vel" here, while "soft.txt" keeps its own.
    if (kind_ == Kind::Save && QFileInfo(QString::fromStdString(fileName_)).suffix().isEmpty()) {
        fileName_ += '.';  // appended apart: GCC 12 warns falsely on a literal joined to a temporary
        fileName_ += Suffix(files_).toStdString();
    }
    return true;
}
