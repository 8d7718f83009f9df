#pragma once
// The velocity editor: the curve drawn with the mouse in a 128 × 128 area, and the mode.

#include "app/windows/CurveEditing.h"
#include "midi/Component.h"
#include "velocity/VelocityMap.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class QButtonGroup;
class TCurveInterchangeActions;
class QComboBox;
class QGroupBox;
class QLabel;
class TFittedLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TTouchWindow;
struct TPlayedNote;
class TPlayedVelocities;

extern std::uint8_t drawing;  // 1 while a button pressed on the drawing area is held

class TForm2;

// A white rectangle with a one-pixel black border, painted beneath the drawing area.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

// The drawing area: it has no background of its own and passes its mouse events to the form.
class TPaintBox : public QWidget {
public:
    TPaintBox(TForm2& form, QWidget* parent);

    // Where the area's handlers draw; valid only while the area paints.
    QPainter* Canvas = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TForm2& form_;
};

class TForm2 : public QDialog, public TCurveEditing {
    Q_DECLARE_TR_FUNCTIONS(TForm2)

public:
    TForm2();
    ~TForm2() override;

    void FormCreate(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    void PaintBox1Mousedown(QObject* Sender, int X, int Y);
    void PaintBox1MouseUp(QObject* Sender, int X, int Y);
    void PaintBox1MouseMove(QObject* Sender, int X, int Y);
    void PaintBox1Paint(QObject* Sender);
    void RadioGroup1Click(QObject* Sender);

    static constexpr QSize OuterSize{331, 220};

    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* RadioGroup1Items = nullptr;
    TFittedLabel* Label1 = nullptr;
    TFittedLabel* Label2 = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    TShape* Shape1 = nullptr;
    QLineEdit* Edit1 = nullptr;

    int RadioGroup1ItemIndex() const;
    void SetRadioGroup1ItemIndex(int index);

    // Which curve is drawn: the note-on curve, the release curve or the pressure curve, each with
    // a history of its own. The mode, before and after and the touch window are the note-on's.
    QComboBox* CurveChoice = nullptr;
    void ChooseCurve(int index);
    int DrawnCurve() const { return drawnCurve_; }

    // Opens the window of what is played, the fit, before and after, and the shapes.
    QPushButton* TouchButton = nullptr;
    TTouchWindow* Touch = nullptr;  // made on first use, owned by the editor
    QAction* panic_ = nullptr;      // the main window's
    bool placed_ = false;           // shown once: it opens where it was left
    bool touchPlaced_ = false;      // the touch window likewise
    void OpenTouchWindow();
    // The next opening brings the touch window up beside the editor at once.
    void OpenWithTouchWindow() { touchOnShow_ = true; }

    // A curve made by the touch window lands as a drawn one: a step of its own in the undo
    // history, or for a shape still being moved, one step however long it moves.
    void ApplyCurve(const TVelocityTable& curve) override;
    void PreviewShape(const TVelocityTable& curve) override;
    void EndShapeStep() override { shapeStepOpen_ = false; }
    // A stroke (or a curve from the touch window) undone, or done again.
    void Undo() override { StepHistory(undo_[drawnCurve_], redo_[drawnCurve_]); }
    void Redo() override { StepHistory(redo_[drawnCurve_], undo_[drawnCurve_]); }

    // Before: the curve as it was when the editor opened is the one that plays, so that the
    // player hears the difference; after: the edited one again.
    void SetBefore(bool before) override;
    bool Before() const override { return showingBefore_; }
    TVelocityTable Playing() const override { return Drawn(); }
    bool Edited() const override;
    bool Piano() const override { return drawnCurve_ == 0 && velmodefrag == 1; }
    bool DrawsNoteOns() const override { return drawnCurve_ == 0; }
    void EvenOutKeys(const std::optional<TKeyCorrection>& keys) override;
    std::optional<TKeyCorrection> KeysInUse() const override;
    void CompareKeysAsPlayed(bool asPlayed) override;

    // The notes played lately, counted by the main window's filter: the marks on the curve and
    // the touch window show them.
    void WatchPlayed(TPlayedVelocities& played, TPlayedVelocities& releases, TPlayedVelocities& pressures)
    {
        playedAll_ = {&played, &releases, &pressures};
        played_ = &played;
    }
    // The main window's Panic, to be reached from here and from the touch window as well: the
    // editor is modal, and a stuck note is likeliest while calibrating.
    void ReachPanic(QAction* panic);

    // Import and export in other tools' forms (point lists, SFZ lines), from the drawing area's
    // context menu and the editor's keys.
    std::unique_ptr<TCurveInterchangeActions> Interchange;

    // How many of the latest notes are marked on the curve.
    static constexpr std::size_t MarkedNotes = 8;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A step of the history: the curve as it was, or the keyboard's key correction as it was.
    struct KeysStep {
        std::optional<TKeyCorrection> keys;
    };
    using Step = std::variant<TVelocityTable, KeysStep>;
    // Undo and redo move a step from one history to the other.
    void StepHistory(std::vector<Step>& from, std::vector<Step>& to);
    // What was before each stroke or correction of this opening, for each of the three curves.
    std::array<std::vector<Step>, 3> undo_;
    std::array<std::vector<Step>, 3> redo_;
    int drawnCurve_ = 0;
    TSharedVelocityTable& Drawn() const;
    std::array<TVelocityTable, 2> othersBack_{};  // the release and pressure curves as this opening found them
    bool strokeRecorded_ = false;  // the stroke under way is in the undo history
    void BeginStep();              // the curve as it is now goes into the undo history
    void DrawPlayedNotes(QPainter& canvas);
    void WatchPlaying();           // at screen rate while open: the marks and the touch window

    bool touchOnShow_ = false;
    TPlayedVelocities* played_ = nullptr;  // the main window's count of the curve drawn
    std::array<TPlayedVelocities*, 3> playedAll_{};  // of each curve
    const TVelocityTable& BackOf() const;  // the drawn curve as this opening found it
    QTimer* screenRate_ = nullptr;
    std::uint64_t markedGeneration_ = 0;
    bool shapeStepOpen_ = false;
    bool showingBefore_ = false;
    TVelocityTable afterCurve_{};  // the edited curve while the one from before plays

    friend class TPaintBox;
    // A drawing move's stroke: erase the strip around its columns, then draw the whole curve.
    // Qt draws only while a widget paints, so the move asks for an immediate paint that does this.
    void DrawStroke(QPainter& canvas, int first, int last);
    int pendingStroke_ = -1;
    int pendingStrokeEnd_ = -1;
    int strokeX_ = -1;  // where the stroke last was, and its value there; -1 with no button down
    int strokeValue_ = 0;
};

extern TForm2* Form2;
