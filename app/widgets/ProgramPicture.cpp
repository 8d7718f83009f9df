/*
 * Paints two small palette images, a large picture and an icon, with one shared routine. Each
 * public function creates an indexed image, gives it its colour table and then passes palette
 * indexes, not colours, to PaintKeyboardAndCurve. The table has to be set before painting, since
 * setPixel accepts only indexes that are in it. All measures derive from the image's size, so the
 * same drawing works at both scales.
 */
#include "app/widgets/ProgramPicture.h"

#include <cmath>

namespace {

// A keyboard under a rising velocity curve: the picture says what the program does.
void PaintKeyboardAndCurve(QImage& image, int background, int frame, int whiteKey, int blackKey, int curve,
                           int firstShade, int shades)
{
    const int w = image.width(), h = image.height();
    image.fill(static_cast<uint>(background));
    const int keysTop = h * 3 / 4;
    for (int y = 0; y < keysTop; ++y) {
        // Spreads the shades evenly from the top row to the last one above the keys. At height 250
        // keysTop is 187, so row 0 gets the first of 150 shades and row 186 gets 186 * 149 / 186 =
        // 149, the last.
        const int shade = firstShade + (shades > 1 ? y * (shades - 1) / std::max(1, keysTop - 1) : 0);
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, static_cast<uint>(shade));
    }
    const int keyWidth = std::max(3, w / 14);
    for (int x = 0; x < w; ++x)
        for (int y = keysTop; y < h; ++y)
            image.setPixel(x, y, static_cast<uint>(x % keyWidth == 0 || y == keysTop ? frame : whiteKey));
    for (int k = 0; k * keyWidth < w; ++k) {
        // Counting from a C, these are E and B, which have no black key to their right.
        if (k % 7 == 2 || k % 7 == 6)
            continue;
        // Starts two thirds into the white key and reaches into the next one: with keys 14 wide
        // the first black key covers columns 9 to 17, across the border at 14.
        const int left = k * keyWidth + keyWidth * 2 / 3;
        for (int x = left; x < std::min(w, left + keyWidth * 2 / 3); ++x)
            for (int y = keysTop; y < keysTop + (h - keysTop) * 3 / 5; ++y)
                image.setPixel(x, y, static_cast<uint>(blackKey));
    }
    const int thickness = std::max(1, w / 60);
    for (int x = 0; x < w; ++x) {
        // An exponent below 1 makes the curve rise steeply at first and then flatten. The image
        // must be at least 2 pixels wide, or the division has a zero divisor.
        const double v = std::pow(static_cast<double>(x) / (w - 1), 0.6);
        // Row 0 is at the top, so the value is subtracted: with keysTop 187 the curve runs from
        // row 186 on the left to row 3 on the right.
        const int y = keysTop - 1 - static_cast<int>(v * (keysTop - 4));
        for (int t = -thickness; t <= thickness; ++t)
            if (y + t >= 0 && y + t < keysTop)
                image.setPixel(x, y + t, static_cast<uint>(curve));
    }
}

} // namespace

QImage AboutPicture()
{
    QImage image(205, 250, QImage::Format_Indexed8);
    QList<QRgb> palette;
    // The first 150 entries are the sky, so a shade's number is also its palette index; the
    // entries after them must keep their order, as the call below names them by position.
    for (int i = 0; i < 150; ++i)  // a dusk sky, deep blue to warm orange
        palette.append(qRgb(20 + i * 235 / 149, 30 + i * 120 / 149, 120 - i * 90 / 149));
    palette.append(qRgb(255, 255, 255));  // 150 white keys
    palette.append(qRgb(0, 0, 0));        // 151 frame
    palette.append(qRgb(30, 30, 30));     // 152 black keys
    palette.append(qRgb(255, 230, 60));   // 153 curve
    palette.append(qRgb(255, 255, 255));  // 154 background
    image.setColorTable(palette);
    PaintKeyboardAndCurve(image, 154, 151, 150, 152, 153, 0, 150);
    return image;
}

QImage ProgramIcon()
{
    QImage image(32, 32, QImage::Format_Indexed8);
    QList<QRgb> palette{qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),     qRgb(128, 128, 0),
                        qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128),   qRgb(192, 192, 192),
                        qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),     qRgb(255, 255, 0),
                        qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    image.setColorTable(palette);
    // A single shade leaves the area above the keys in one plain colour, entry 4.
    PaintKeyboardAndCurve(image, 4, 0, 15, 0, 11, 4, 1);
    return image;
}
