#pragma once
// A designed label that keeps its designed box: the boxes are 13 pixels high, for the old
// fixed-pitch face, while a face with Courier's widths draws a taller line. The text's ink is
// centred in the box's height, and a translation wider than the box is drawn a size smaller
// until it fits.

#include <QLabel>

class TFittedLabel : public QLabel {
public:
    TFittedLabel(const QString& text, QWidget* parent);

    // Where the text's baseline starts, in the label, fitted to its box as it is now.
    QPoint TextOrigin();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The font size and the origin for the text, the box and the font as they are now; done again
    // only when one of them changed.
    void Fit();

    QPoint origin_;
    QString fittedText_;
    QSize fittedBox_;
    QFont fittedFont_;
};
