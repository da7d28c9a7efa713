#pragma once

#include <QImage>

namespace sorvandel::test {

// A 1-bit palette picture, side × side: a disc of the second colour, two thirds of the side across, on
// the first. Saved as PNG it keeps its colour table, as such pictures come from scanners and old tools.
inline QImage paletteDisc(int side, QRgb background, QRgb disc) {
    QImage picture(side, side, QImage::Format_Mono);
    picture.setColorTable({background, disc});
    picture.fill(0);
    const int centre = side / 2;
    const int radius = side * 3 / 10;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if ((x - centre) * (x - centre) + (y - centre) * (y - centre) < radius * radius)
                picture.setPixel(x, y, 1);
        }
    }
    return picture;
}

} // namespace sorvandel::test
