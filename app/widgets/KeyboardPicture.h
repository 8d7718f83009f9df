#pragma once
// A keyboard drawn key by key, for evening out the keys: which keys were played often enough to
// judge, which too few times (marked, not guessed), and the correction each gets, softer or
// louder. A key's tooltip says its median against the median of all.

#include "velocity/KeyCorrection.h"

#include <QCoreApplication>
#include <QWidget>

#include <optional>

class TKeyboardPicture : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(TKeyboardPicture)

public:
    enum class KeyState { NotPlayed, TooFew, Even, Corrected };

    explicit TKeyboardPicture(QWidget* parent);

    // The last calibration (none before the first) and the correction the keyboard plays with.
    void Show(const std::optional<TKeyCalibration>& calibration, const std::optional<TKeyCorrection>& inUse);

    KeyState State(std::size_t key) const;
    // What the key's tooltip says.
    QString Describe(std::size_t key) const;
    // A key as a player reads it: middle C (60) is C4.
    static QString NoteName(int key);
    // The key under a point of the picture; -1 for none.
    int KeyAt(QPoint point) const;
    // The keys drawn: a piano's 88, and any other key that was played or has a correction.
    int FirstKey() const { return first_; }
    int LastKey() const { return last_; }

    // A strip: the window it is in must stay within a small screen at scale 2.
    QSize sizeHint() const override { return {360, 18}; }
    QSize minimumSizeHint() const override { return {180, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF KeyRect(int key) const;
    TKeyShape Shape(std::size_t key) const;
    int Steps(std::size_t key) const;  // at the middle of the key's range

    std::optional<TKeyCalibration> calibration_;
    std::optional<TKeyCorrection> inUse_;
    int first_ = 21;
    int last_ = 108;
};
