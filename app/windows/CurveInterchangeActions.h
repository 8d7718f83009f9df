#pragma once
// The velocity editor's import and export of curves in other tools' forms: a point list pasted or
// copied, a text or SFZ file read, a sampler's amp_velcurve_N lines written. An import lands as a
// drawn step of the curve being edited; a curve that cannot be read leaves it as it was.

#include "app/widgets/FileDialog.h"
#include "velocity/VelocityMap.h"

#include <QCoreApplication>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QWidget;
class TCurveEditing;

class TCurveInterchangeActions {
    Q_DECLARE_TR_FUNCTIONS(TCurveInterchangeActions)

public:
    // `tell` shows a short line of what was done.
    TCurveInterchangeActions(QWidget& window, TCurveEditing& editing, std::function<void(const QString&)> tell);

    // For the editor's context menu and its keys.
    QList<QAction*> Actions() const { return actions_; }

    void ImportFile();
    void PastePointList();
    // Copies the edited curve as a point list, exact or within `tolerance` steps.
    void CopyPointList(int tolerance);
    void ExportSfz();

    // The dialogs, made on first use; tests answer them.
    std::unique_ptr<TVelocityFileDialog> ImportDialog;
    std::unique_ptr<TVelocityFileDialog> SfzDialog;

private:
    TVelocityTable Edited() const;
    // The file chosen in the dialog (made on first use, in the user's curve folder); false: cancelled.
    bool Ask(std::unique_ptr<TVelocityFileDialog>& dialog, TVelocityFileDialog::Kind kind);

    QWidget& window_;
    TCurveEditing& editing_;
    std::function<void(const QString&)> tell_;
    QList<QAction*> actions_;
};
