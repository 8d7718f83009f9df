/*
 * Moves velocity curves between the editor and files or the clipboard, through five actions that
 * each have a shortcut. Imports parse the whole source first, then switch the editor to its edited
 * curve and apply the result as one drawn step. Copy and export go the other way: Edited() fetches
 * the curve, which is turned into text and then put on the clipboard or written to a file. Each
 * operation that completes reports through tell_, while failures leave as exceptions.
 */
#include "app/windows/CurveInterchangeActions.h"

#include "app/life/Application.h"
#include "app/life/DataFolder.h"
#include "app/windows/CurveEditing.h"
#include "platform/files/ReplaceFile.h"
#include "platform/sysutils/Exception.h"
#include "velocity/CurveInterchange.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QWidget>

TCurveInterchangeActions::TCurveInterchangeActions(QWidget& window, TCurveEditing& editing,
                                                   std::function<void(const QString&)> tell)
    : window_(window), editing_(editing), tell_(std::move(tell))
{
    // The window owns the actions, and actions_ only lists them for Actions(). A shortcut works
    // once its action has been added to a widget. The handlers capture this object, so it must
    // live as long as the actions can be triggered.
    const auto action = [this](const QString& text, const char* name, const QKeySequence& keys, auto handler) {
        auto* item = new QAction(text, &window_);
        item->setObjectName(name);
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, &window_, [handler] { Application->Guarded(handler); });
        actions_.push_back(item);
    };
    action(tr("Import curve…"), "ImportCurve", QKeySequence("Ctrl+I"), [this] { ImportFile(); });
    action(tr("Paste point list"), "PastePointList", QKeySequence::Paste, [this] { PastePointList(); });
    action(tr("Copy as point list"), "CopyPointList", QKeySequence::Copy, [this] { CopyPointList(0); });
    action(tr("Copy as point list, within one step"), "CopyPointListNear", QKeySequence("Ctrl+Shift+C"),
           [this] { CopyPointList(1); });
    action(tr("Export for SFZ…"), "ExportSfz", QKeySequence("Ctrl+E"), [this] { ExportSfz(); });
}

TVelocityTable TCurveInterchangeActions::Edited() const
{
    // Although this method is const, it changes the editor: the edited curve goes on playing after
    // a copy or an export.
    editing_.SetBefore(false);  // the edited curve, not the one from before that may be playing
    return editing_.Playing();
}

bool TCurveInterchangeActions::Ask(std::unique_ptr<TVelocityFileDialog>& dialog, TVelocityFileDialog::Kind kind)
{
    // The kind counts only when the dialog is made; later calls reuse the same dialog, so each
    // pointer must keep to one kind.
    if (!dialog)
        dialog = std::make_unique<TVelocityFileDialog>(&window_, kind, TVelocityFileDialog::Files::Interchange);
    return dialog->Execute(UserCurveFolder());
}

void TCurveInterchangeActions::ImportFile()
{
    if (!Ask(ImportDialog, TVelocityFileDialog::Kind::Open))
        return;
    // Read whole before anything changes: a file that cannot be read leaves the curve as it is.
    const TVelocityTable curve = ImportCurveFile(ImportDialog->FileName());
    editing_.SetBefore(false);
    editing_.ApplyCurve(curve);
    tell_(tr("Imported from %1").arg(QString::fromStdString(ImportDialog->FileName())));
}

void TCurveInterchangeActions::PastePointList()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.trimmed().isEmpty())
        throw EConvertError(tr("The clipboard holds no text: copy the point list first").toStdString());
    // Parsed before the editor is touched, so text that cannot be read throws while the curve and
    // the before/after switch are unchanged.
    const TVelocityTable curve = ImportCurveText(text.toStdString());
    editing_.SetBefore(false);
    editing_.ApplyCurve(curve);
    tell_(tr("Pasted point list"));
}

void TCurveInterchangeActions::CopyPointList(int tolerance)
{
    const TVelocityTable curve = Edited();
    const TPointList list = PointList(curve, tolerance);
    QGuiApplication::clipboard()->setText(QString::fromStdString(list.Text));
    const auto points = static_cast<int>(list.Points);
    tell_(tolerance == 0 ? tr("Copied, exact: %1 points").arg(points) : tr("Copied, within one step: %1 points").arg(points));
}

void TCurveInterchangeActions::ExportSfz()
{
    if (!Ask(SfzDialog, TVelocityFileDialog::Kind::Save))
        return;
    const std::string& name = SfzDialog->FileName();
    // A set error code means the write failed; the throw then skips the message below, which would
    // claim success.
    if (const std::error_code error = ReplaceFileAtomically(name, SfzCurveText(Edited())))
        throw MakeInOutError(QT_TRANSLATE_NOOP("Platform", "Cannot write %1"), name, error.value());
    tell_(tr("amp_velcurve lines written to %1").arg(QString::fromStdString(name)));
}
