#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace norvan {

// A one-bit raster image for the printer: rows top to bottom, (width + 7) / 8 bytes each, the
// leftmost dot in the most significant bit, a set bit printed black.
struct MonoBitmap {
    int width = 0;  // dots, 8 to 2040
    int height = 0; // rows, 1 to 2400
    QByteArray data;

    // RGBA pixels (8 bits each, row by row) scaled to the target width and dithered
    // (Floyd–Steinberg); transparent pixels count as white. None when the pixels are fewer than
    // the size says or the size is empty.
    static std::optional<MonoBitmap> fromRgba(QByteArrayView rgba, int width, int height, int targetWidth);
};

} // namespace norvan
