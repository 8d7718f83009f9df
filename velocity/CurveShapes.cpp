/*
 * Builds 128-entry velocity tables from formulas, from another table, or from the notes a player
 * struck. Most shapes hand a formula to Tabulate, which does the rounding and the clamping to
 * 1..127; the threshold and the smoothing fill their tables themselves, since the one needs zeros
 * and the other reads a whole curve. The fit turns three quantiles of the histogram into knots,
 * and MonotoneCurve joins them before Tabulate samples the result. Nothing is kept between calls.
 */
#include "velocity/CurveShapes.h"

#include "platform/sysutils/Messages.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Entry v from f(v) for v from 1 on, rounded and kept within 1 to 127.
template <class Shape>
TVelocityTable Tabulate(Shape f)
{
    // Zero-initialised, so entry 0 stays 0. The floor of 1 matters for steep shapes: gamma 4 at v
    // = 10 gives about 0.005, which rounds to 0 and is raised to 1.
    TVelocityTable table{};
    for (int v = 1; v < 128; ++v)
        table[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(std::clamp<long>(std::lround(f(v)), 1, 127));
    return table;
}

// Monotone cubic interpolation (Fritsch and Carlson) through knots with rising x.
class MonotoneCurve {
public:
    // Needs at least two knots, as d[n - 2] is read. m_ takes its size from x_, which is
    // initialised first; the parameter x has already been moved from.
    MonotoneCurve(std::vector<double> x, std::vector<double> y) : x_(std::move(x)), y_(std::move(y)), m_(x_.size())
    {
        const std::size_t n = x_.size();
        std::vector<double> d(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i)
            d[i] = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]);
        m_[0] = d[0];
        m_[n - 1] = d[n - 2];
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // A peak, a dip or a flat neighbour gets a level tangent, which prevents overshoot and
            // keeps zero out of the divisions below.
            if (d[i - 1] * d[i] <= 0) {
                m_[i] = 0;
                continue;
            }
            const double h0 = x_[i] - x_[i - 1], h1 = x_[i + 1] - x_[i];
            const double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
            // A weighted harmonic mean, which leans to the gentler side: with equal spacing,
            // slopes 1 and 3 give 1.5, not 2.
            m_[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
        // Ends no steeper than three times their segment, which keeps the curve monotone.
        for (const std::size_t i : {std::size_t{0}, n - 1}) {
            const double segment = d[i == 0 ? 0 : n - 2];
            // These bounds hold only for segments that do not fall.
            m_[i] = segment == 0 ? 0 : std::clamp(m_[i], 0.0, 3 * segment);
        }
    }

    // Flat beyond the first and last knots.
    double operator()(double at) const
    {
        if (at <= x_.front())
            return y_.front();
        if (at >= x_.back())
            return y_.back();
        // The knot at or left of `at`; the two returns above guarantee that i + 1 exists.
        const std::size_t i = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), at) - x_.begin()) - 1;
        const double h = x_[i + 1] - x_[i], t = (at - x_[i]) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * m_[i] + (-2 * t3 + 3 * t2) * y_[i + 1] +
               (t3 - t2) * h * m_[i + 1];
    }

private:
    std::vector<double> x_, y_, m_;
};

} // namespace

TVelocityTable GammaCurve(double gamma)
{
    return Tabulate([gamma](int v) { return 127.0 * std::pow(v / 127.0, gamma); });
}

double GammaFromHardness(int hardness) { return std::pow(4.0, std::clamp(hardness, -100, 100) / 100.0); }

TVelocityTable RangeCurve(int minimum, int maximum)
{
    // Counting from v - 1 over 126 lands both ends exactly: 20 to 100 sends 1 to 20, 64 to 60 and
    // 127 to 100.
    return Tabulate([=](int v) { return minimum + (maximum - minimum) * (v - 1) / 126.0; });
}

TVelocityTable OffsetCurve(int offset)
{
    return Tabulate([offset](int v) { return v + offset; });
}

TVelocityTable FixedCurve(int velocity)
{
    return Tabulate([velocity](int) { return velocity; });
}

TVelocityTable SCurve(int strength)
{
    // Strength 0 would make both tanh values 0 and divide 0 by 0 below.
    if (strength <= 0)
        return GammaCurve(1.0);
    // tanh through the middle, scaled so that 1 and 127 stay where they are.
    const double k = std::clamp(strength, 0, 100) / 100.0 * 6.0;
    // Negative, hence -edge in the divisor. At strength 50, k is 3 and velocity 80 becomes 105.
    const double edge = std::tanh(k * (1 - 64) / 63.0);
    return Tabulate([=](int v) { return 64 + 63 * std::tanh(k * (v - 64) / 63.0) / -edge; });
}

TVelocityTable ThresholdCurve(int threshold)
{
    // Stopping at 126 keeps the divisor 127 - threshold at 1 or more.
    threshold = std::clamp(threshold, 0, 126);
    TVelocityTable table{};
    for (int v = threshold + 1; v < 128; ++v)
        table[static_cast<std::size_t>(v)] =
            static_cast<std::int16_t>(std::clamp<long>(std::lround((v - threshold) * 127.0 / (127 - threshold)), 1, 127));
    return table;
}

TVelocityTable CeilingCurve(int ceiling)
{
    ceiling = std::clamp(ceiling, 1, 127);
    return Tabulate([ceiling](int v) { return std::min(127.0, v * 127.0 / ceiling); });
}

TVelocityTable SmoothCurve(const TVelocityTable& curve, int radius)
{
    TVelocityTable smooth = curve;
    for (int v = 2; v < 127; ++v) {
        // Evenly on both sides, narrower near the ends, so that a straight line stays straight.
        const int reach = std::min({radius, v - 1, 127 - v});
        // With radius 5, v = 3 reaches only 2 each way and averages entries 1 to 5. Sums read
        // `curve`, not `smooth`, so averaged entries never feed later ones.
        const int from = v - reach, to = v + reach;
        long sum = 0;
        for (int i = from; i <= to; ++i)
            sum += std::clamp<int>(curve[static_cast<std::size_t>(i)], 0, 127);
        smooth[static_cast<std::size_t>(v)] =
            static_cast<std::int16_t>(std::lround(static_cast<double>(sum) / (to - from + 1)));
    }
    return smooth;
}

TFitResult FitToTouch(const TPlayedVelocities::Histogram& played, const TTouchFit& target)
{
    TFitResult result;
    const std::uint64_t notes = std::accumulate(played.begin() + 1, played.end(), std::uint64_t{0});
    if (notes < MinNotesToFit) {
        result.Why = FilledText(TranslatedText("CurveShapes", "play at least %1 notes first"), {std::to_string(MinNotesToFit)});
        return result;
    }
    result.Low = std::max(1, HistogramQuantile(played, target.LowQuantile));
    result.Median = HistogramQuantile(played, 0.5);
    result.High = HistogramQuantile(played, target.HighQuantile);
    // Also guarantees the rising x that MonotoneCurve divides by.
    if (result.High <= result.Low) {
        result.Why = TranslatedText("CurveShapes", "the notes played are all about as strong: play soft and hard ones");
        return result;
    }
    const int outMin = std::clamp(target.OutMin, 1, 127), outMax = std::clamp(target.OutMax, outMin, 127);
    std::vector<double> x{static_cast<double>(result.Low)}, y{static_cast<double>(outMin)};
    // A median equal to either end would repeat an x, so it is dropped and two knots give a
    // straight line.
    if (result.Median > result.Low && result.Median < result.High) {
        x.push_back(result.Median);
        y.push_back((outMin + outMax) / 2.0);
    }
    x.push_back(result.High);
    y.push_back(outMax);
    const MonotoneCurve curve(std::move(x), std::move(y));
    result.Curve = Tabulate([&](int v) { return curve(v); });
    return result;
}
