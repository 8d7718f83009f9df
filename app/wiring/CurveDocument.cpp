#include "app/wiring/CurveDocument.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

void TCurveDocument::Kept(const std::string& file, const TVelocityTable& curve)
{
    file_ = file;
    kept_ = curve;
}

std::string TCurveDocument::Folder() const
{
    return file_.empty() ? std::string() : QFileInfo(QString::fromStdString(file_)).absolutePath().toStdString();
}

bool TCurveDocument::MayBeLeft(QWidget* parent, const std::string& title, const std::function<void()>& save) const
{
    if (!Changed())
        return true;
    QMessageBox question(QMessageBox::Question, QString::fromStdString(title),
                         QCoreApplication::translate("TCurveDocument", "The velocity curve has changed since it was "
                                                                       "loaded or saved. Save it before quitting?"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    question.setDefaultButton(QMessageBox::Save);
    switch (question.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        save();
        return !Changed();  // a cancelled save dialog keeps the program
    default:
        return false;
    }
}
