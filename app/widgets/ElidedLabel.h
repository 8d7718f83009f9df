#pragma once
// A label of the status strip that never widens its window: a text longer than the room it has
// is cut with an ellipsis, and shown whole in its tooltip.

#include <QLabel>

class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
