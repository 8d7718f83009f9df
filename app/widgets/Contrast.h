#pragma once
// Colours that can be seen on their ground, whatever the theme: the contrast ratio of two
// colours (1 to 21, from their relative luminance), and a first choice that gives way to a second
// when it is too faint.

#include <QColor>

#include <algorithm>
#include <cmath>

inline double RelativeLuminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What graphics need against their ground to be seen.
inline constexpr double GraphicContrast = 3.0;

// `preferred` where it stands out from `ground` enough, else `fallback` (the text colour, which
// a theme makes readable on its ground), else black or white, whichever stands out more.
inline QColor SeenOn(const QColor& ground, const QColor& preferred, const QColor& fallback)
{
    if (ContrastRatio(preferred, ground) >= GraphicContrast)
        return preferred;
    if (ContrastRatio(fallback, ground) >= GraphicContrast)
        return fallback;
    return ContrastRatio(Qt::black, ground) >= ContrastRatio(Qt::white, ground) ? QColor(Qt::black) : QColor(Qt::white);
}
