#pragma once
// Two histograms over the velocities 0 to 127, one above the other: what came in (played) and
// what went out (sent). Each bar's height is its count against the tallest bar of its histogram.

#include "velocity/PlayedVelocities.h"

#include <QCoreApplication>
#include <QWidget>

class THistogramView : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(THistogramView)

public:
    static constexpr int ColumnWidth = 2;
    static constexpr int PlotHeight = 60;
    static constexpr int Gap = 18;  // room for each plot's caption

    explicit THistogramView(QWidget* parent);

    void Show(const TPlayedVelocities::Histogram& played, const TPlayedVelocities::Histogram& sent,
              const QString& outCaption);

    const TPlayedVelocities::Histogram& Sent() const { return out_; }

    // Where each plot's bars stand on, in the widget: bars grow up from there.
    static int InBaseline() { return Gap + PlotHeight; }
    static int OutBaseline() { return 2 * (Gap + PlotHeight); }

    QSize sizeHint() const override { return {128 * ColumnWidth, 2 * (Gap + PlotHeight) + 2}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TPlayedVelocities::Histogram in_{};
    TPlayedVelocities::Histogram out_{};
    QString outCaption_;
};
