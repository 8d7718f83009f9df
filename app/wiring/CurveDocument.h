#pragma once
// The curve as a document: the file it was last loaded from or saved to, whether the curve in use
// still is what that file holds, and the question before a changed curve is left.

#include "velocity/VelocityMap.h"

#include <functional>
#include <string>

class QWidget;

class TCurveDocument {
public:
    // Which of the three curves: the note-on curve (Vel), the release curve or the pressure curve.
    enum class Kind { NoteOn, Release, Pressure };
    explicit TCurveDocument(Kind kind = Kind::NoteOn);

    // The file the curve comes from or went to, and the curve that file holds now.
    void Kept(const std::string& file, const TVelocityTable& curve);

    // The curve in use differs from what the file holds.
    bool Changed() const { return TVelocityTable(curve_) != kept_; }

    // Where the file dialogs start: the folder of the curve's file; empty with none.
    std::string Folder() const;
    // The curve's file; empty with none.
    const std::string& File() const { return file_; }

    // Why a changed curve would be left: the program ends, or another curve takes its place.
    enum class Leaving { Quitting, Replacing };
    // Asks whether a changed curve is saved first; false to keep it. save runs the saving, which
    // may be cancelled (the curve is then still changed and it is kept).
    bool MayBeLeft(QWidget* parent, const std::string& title, const std::function<void()>& save,
                   Leaving why = Leaving::Quitting) const;

private:
    Kind kind_;
    const TSharedVelocityTable& curve_;
    std::string file_;
    TVelocityTable kept_{};
};
