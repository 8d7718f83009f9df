#pragma once
// The program's pictures, drawn by the program itself.

#include <QImage>

// The About box picture: 205 × 250, 8 bits per pixel, a 155-entry palette.
QImage AboutPicture();
// The main window's icon: 32 × 32 in sixteen colours.
QImage ProgramIcon();
