#pragma once
// The curve as a document: the file it was last loaded from or saved to, whether the curve in use
// still is what that file holds, and the question before a changed curve is left.

#include "velocity/VelocityMap.h"

#include <functional>
#include <string>

class QWidget;

class TCurveDocument {
public:
    // The file the curve comes from or went to, and the curve that file holds now.
    void Kept(const std::string& file, const TVelocityTable& curve);

    // The curve in use differs from what the file holds.
    bool Changed() const { return Vel != kept_; }

    // Where the file dialogs start: the folder of the curve's file; empty with none.
    std::string Folder() const;

    // Asks whether a changed curve is saved first; false to stay. save runs the saving, which may
    // be cancelled (the curve is then still changed and the program stays).
    bool MayBeLeft(QWidget* parent, const std::string& title, const std::function<void()>& save) const;

private:
    std::string file_;
    TVelocityTable kept_{};
};
