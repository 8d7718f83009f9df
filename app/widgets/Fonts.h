#pragma once
// The designed fonts, mapped to what the desktop has.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

// "System" 13 pixels: the desktop's own UI family at 13 pixels.
inline QFont SystemFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    return font;
}

// "Courier" 15 pixels bold: Liberation Mono, whose widths are Courier's, so that the designed
// boxes hold their texts; the desktop's monospace family where it is missing.
inline QFont CourierFont()
{
    QFont font(QStringLiteral("Liberation Mono"));
    if (!QFontDatabase::families().contains(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}
