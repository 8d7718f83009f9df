#pragma once
// What the main window's status strip shows, read off its widgets as a person sees them.

#include "app/widgets/StatusStrip.h"

#include <QLabel>

inline QString StripLabel(const TStatusStrip& strip, const char* name)
{
    const auto* label = strip.findChild<QLabel*>(name);
    return label ? label->text() : QString("(no %1 in the strip)").arg(name);
}
inline QString CurveShown(const TStatusStrip& strip) { return StripLabel(strip, "curve"); }
inline QString ToldShown(const TStatusStrip& strip) { return StripLabel(strip, "told"); }
// A light is lit while it is enabled: dim until traffic.
inline bool Lit(const TStatusStrip& strip, const char* light)
{
    const auto* label = strip.findChild<QLabel*>(light);
    return label && label->isEnabled();
}
