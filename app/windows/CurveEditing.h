#pragma once
// What the touch window needs of the editor it sits beside: the curves it makes land as drawn
// ones, and the switch between the curve from before and the edited one.

#include "velocity/KeyCorrection.h"
#include "velocity/VelocityMap.h"

#include <optional>

class TCurveEditing {
public:
    // A curve that lands as a stroke of its own in the undo history.
    virtual void ApplyCurve(const TVelocityTable& curve) = 0;
    // A shape still being moved: one step in the history however long it moves, until EndShapeStep.
    virtual void PreviewShape(const TVelocityTable& curve) = 0;
    virtual void EndShapeStep() = 0;
    // The editor's history, a step back or forward.
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    // Before: the curve as it was when the editor opened plays; after: the edited one.
    virtual void SetBefore(bool before) = 0;
    virtual bool Before() const = 0;
    // The curve that plays now and whether the piano rule holds.
    virtual TVelocityTable Playing() const = 0;
    // Whether the edited curve differs from the one the editor opened with.
    virtual bool Edited() const = 0;
    virtual bool Piano() const = 0;
    // Whether the curve drawn is the note-on curve (the keys are evened out for it alone).
    virtual bool DrawsNoteOns() const = 0;
    // The keys of the keyboard in use evened out from now on (none: as played), kept with it.
    virtual void EvenOutKeys(const std::optional<TKeyCorrection>& keys) = 0;
    virtual std::optional<TKeyCorrection> KeysInUse() const = 0;
    // A and B of the keys: played as they come (true), or evened out as chosen (false).
    virtual void CompareKeysAsPlayed(bool asPlayed) = 0;

protected:
    ~TCurveEditing() = default;
};
