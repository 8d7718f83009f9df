/*
 * Asks for a file name and keeps it in fileName_, taken from the Qt dialog or, when answer_ is
 * set, from that function without a window.
 */
#include "app/FileDialog.h"

#include <QFileDialog>

bool TVelocityFileDialog::Execute()
{
    std::optional<std::string> chosen;
    if (answer_) {
        chosen = answer_();
    } else {
        // No default extension: a name typed without one is used as typed.
        const QString name = kind_ == Kind::Open
                                 ? QFileDialog::getOpenFileName(parent_, QString(), QString(), Filter)
                                 : QFileDialog::getSaveFileName(parent_, QString(), QString(), Filter);
        if (!name.isEmpty())
            chosen = name.toStdString();
    }
    // A cancel leaves the previous name in fileName_.
    if (!chosen || chosen->empty())
        return false;
    fileName_ = *chosen;
    return true;
}
