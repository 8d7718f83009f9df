#pragma once
// A label of the status strip that never widens its window: a text longer than the room it has
// is cut with an ellipsis, and shown whole in its tooltip.

#include <QLabel>

class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    // Where the text is cut: at its end (the default), or in its middle, so that what ends it
    // (a state such as "(edited)") stays in sight.
    void SetElideMode(Qt::TextElideMode mode) { mode_ = mode; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_ = Qt::ElideRight;
};
