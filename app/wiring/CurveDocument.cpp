/*
 * Watches one velocity curve for changes against the copy last kept with its file, and asks before
 * a changed curve is left. The constructor ties the object to one of the shared tables, Kept
 * renews the file name and the copy together, and MayBeLeft asks only when the two curves differ.
 * Saving is the caller's: the callback has to lead to Kept, as nothing else here renews the copy
 * after construction.
 */
#include "app/wiring/CurveDocument.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

// curve_ is a reference to the shared table, so a later comparison sees the curve as it is then.
TCurveDocument::TCurveDocument(Kind kind)
    : kind_(kind), curve_(kind == Kind::Release ? ReleaseVel : kind == Kind::Pressure ? PressureVel : Vel)
{
    if (kind != Kind::NoteOn)
        kept_ = curve_;  // the identity until chosen is no change
}

void TCurveDocument::Kept(const std::string& file, const TVelocityTable& curve)
{
    // The curve given is what the file holds. If the curve in use differs from it, the document
    // still counts as changed.
    file_ = file;
    kept_ = curve;
}

std::string TCurveDocument::Folder() const
{
    // A relative file name is resolved against the current directory; "/music/soft.txt" gives
    // "/music".
    return file_.empty() ? std::string() : QFileInfo(QString::fromStdString(file_)).absolutePath().toStdString();
}

bool TCurveDocument::MayBeLeft(QWidget* parent, const std::string& title, const std::function<void()>& save,
                               Leaving why) const
{
    if (!Changed())
        return true;
    // For each curve: before quitting, and before another curve takes its place.
    static constexpr const char* Questions[3][2] = {
        {QT_TRANSLATE_NOOP("TCurveDocument", "The velocity curve has changed since it was loaded or saved. Save it "
                                             "before quitting?"),
         QT_TRANSLATE_NOOP("TCurveDocument", "The velocity curve has changed since it was loaded or saved. Save it "
                                             "before another curve takes its place?")},
        {QT_TRANSLATE_NOOP("TCurveDocument", "The release curve has changed since it was loaded or saved. Save it "
                                             "before quitting?"),
         QT_TRANSLATE_NOOP("TCurveDocument", "The release curve has changed since it was loaded or saved. Save it "
                                             "before another curve takes its place?")},
        {QT_TRANSLATE_NOOP("TCurveDocument", "The pressure curve has changed since it was loaded or saved. Save it "
                                             "before quitting?"),
         QT_TRANSLATE_NOOP("TCurveDocument", "The pressure curve has changed since it was loaded or saved. Save it "
                                             "before another curve takes its place?")},
    };
    // The rows follow the order of Kind and the columns the reason: Pressure with Replacing reads
    // Questions[2][1]. A new kind needs its row at the same position.
    const QString text = QCoreApplication::translate(
        "TCurveDocument", Questions[static_cast<int>(kind_)][why == Leaving::Quitting ? 0 : 1]);
    QMessageBox question(QMessageBox::Question, QString::fromStdString(title), text,
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    question.setDefaultButton(QMessageBox::Save);
    switch (question.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        save();
        // Compared afresh, because save returns nothing: the answer is true only if the curve in
        // use now equals the kept copy.
        return !Changed();  // a cancelled save dialog keeps the program
    default:
        return false;
    }
}
