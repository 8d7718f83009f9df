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

// "Courier" 15 pixels bold: the desktop's monospace family.
inline QFont CourierFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}
