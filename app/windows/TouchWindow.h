#pragma once
// Beside the velocity editor: what the player plays (histograms of the velocities played and
// sent), a fit of the curve to that touch, before and after, and shapes to start from. Every
// curve it makes lands in the editor as a drawn one: editable, undoable, and undone by Cancel.

#include "app/widgets/FileDialog.h"
#include "app/windows/CurveEditing.h"
#include "velocity/CurveShapes.h"

#include <QCoreApplication>
#include <QDialog>

#include <array>
#include <memory>
#include <optional>

#include <cstdint>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class QCheckBox;
class QSpinBox;
class THistogramView;
class TKeyboardPicture;

class TTouchWindow : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(TTouchWindow)

public:
    enum class Shape { Gamma, Range, Offset, Fixed, SCurve, Threshold, Ceiling };

    // Sits beside the editor window (its parent), edits through editing.
    TTouchWindow(QWidget* editor, TCurveEditing& editing, TPlayedVelocities& played);

    // Redraws what changed since the last look; the timer calls it at screen rate.
    void Refresh();
    // The keyboard's correction changed from elsewhere (the editor's undo or redo).
    void KeysChanged();
    // What is played of the curve the editor draws now: note-ons, release velocities or pressures.
    // The keys are evened out for note-ons alone.
    void Watch(TPlayedVelocities& played);

    // The curve the chosen shape and its controls make.
    TVelocityTable ShapeCurve() const;

    THistogramView* Histograms = nullptr;
    QLabel* Summary = nullptr;
    QPushButton* ClearButton = nullptr;
    QSpinBox* FitFrom = nullptr;
    QSpinBox* FitTo = nullptr;
    QPushButton* FitButton = nullptr;
    QLabel* FitStatus = nullptr;
    QPushButton* BeforeButton = nullptr;
    QComboBox* ShapeList = nullptr;
    QLabel* FirstLabel = nullptr;
    QSlider* First = nullptr;
    QLabel* FirstValue = nullptr;  // the slider's value as a number
    QLabel* SecondLabel = nullptr;
    QSlider* Second = nullptr;
    QLabel* SecondValue = nullptr;
    QPushButton* SmoothButton = nullptr;
    // Even out the keys: from the notes played at one steady touch, each key's median against
    // the median of all; black keys against white on top; A/B against the keys as played.
    QPushButton* KeysButton = nullptr;
    // Guided: a tuner walks the keybed at one target touch, and the key strip shows each key's
    // count and spread, and which are steady enough.
    QCheckBox* GuideCheck = nullptr;
    QSpinBox* GuideTouch = nullptr;
    QSpinBox* BlackAgainstWhite = nullptr;
    QPushButton* KeysAsPlayedButton = nullptr;
    QPushButton* KeysClearButton = nullptr;
    QLabel* KeysStatus = nullptr;
    TKeyboardPicture* Keyboard = nullptr;
    // The correction to a key file and back; the dialogs are made on first use.
    QPushButton* KeysExportButton = nullptr;
    QPushButton* KeysImportButton = nullptr;
    std::unique_ptr<TVelocityFileDialog> keysSave;
    std::unique_ptr<TVelocityFileDialog> keysOpen;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The correction in use, split into the keys as evened out and black against white.
    void TakeKeysInUse();
    // The three groups one under another, or the first beside the other two.
    void ArrangeGroups(bool sideBySide);
    // Beside each other when one column would not fit the screen under a title bar.
    void FitTheScreen();
    void Fit();
    void EvenOutKeys();
    void MoveBlackKeys();
    void ExportKeys();
    void ImportKeys();
    void ShowKeys();
    void ShowGuide();  // the guided calibration's count, while it is on
    void ShapeChosen();
    void ShapeMoved();
    // The fit's words and the shape's controls as the curve in use has them.
    void SayWhatTheCurveDoes(const TVelocityTable& playing, bool piano);

    TCurveEditing& editor_;
    TPlayedVelocities* played_;
    QWidget* secondRow_ = nullptr;  // the second slider and its number
    TKeyCorrection keysFromPlaying_{};  // the last calibration's, before black against white
    std::optional<TKeyCalibration> calibration_;  // the last one, for the keyboard picture
    std::uint64_t shownGeneration_ = ~std::uint64_t{0};
    bool shownBefore_ = false;
    TVelocityTable shownCurve_{};
    bool shownPiano_ = false;
    // The notes the last fit was made for (soft, median, hard), told through whatever curve plays.
    std::optional<std::array<int, 3>> fitNotes_;
    std::uint64_t fitGeneration_ = 0;
    std::array<QWidget*, 3> groups_{};       // what you play, the fit, the shapes
    QGridLayout* groupsLayout_ = nullptr;    // owned by the window
    bool sideBySide_ = false;  // the played notes' generation the fit was made from
};
