/*
 * Converts an RGBA picture into black and white dots at a printer's width, keeping the proportions
 * within the height limit. Rows are sampled from the nearest earlier source pixel and turned to
 * grey, then each dot is decided in turn and its rounding error is spread to neighbours not yet
 * visited.
 */
#include "services/printing/mono_bitmap.h"

#include <algorithm>
#include <vector>

namespace norvan {

namespace {

// Blends the pixel over white: alpha 0 gives 255 whatever the colour, and black at alpha 51 gives
// 204.
double greyOf(const unsigned char* pixel) {
    const double luminance = 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
    return 255.0 - (pixel[3] / 255.0) * (255.0 - luminance);
}

} // namespace

std::optional<MonoBitmap> MonoBitmap::fromRgba(QByteArrayView rgba, int width, int height, int targetWidth) {
    // Dividing the byte count avoids a width × height × 4 product that could overflow; surplus
    // bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() / 4 / width < height)
        return std::nullopt;
    const int W = std::clamp(targetWidth, 8, 2040);
    // Nearest integer of height × W / width, halves away from zero, in exact integer arithmetic.
    const qint64 scaled = (2 * qint64(height) * W + width) / (2 * qint64(width));
    // A picture that would exceed 2400 rows is squashed to fit, not cropped, because loadRow
    // spreads all source rows over H.
    const int H = static_cast<int>(std::clamp<qint64>(scaled, 1, 2400));
    const auto* pixels = reinterpret_cast<const unsigned char*>(rgba.data());

    std::vector<int> sourceColumn(W);
    for (int x = 0; x < W; ++x)
        sourceColumn[x] = std::min(static_cast<int>(qint64(x) * width / W), width - 1);
    const auto loadRow = [&](std::vector<double>& row, int y) {
        const int sourceRow = std::min(static_cast<int>(qint64(y) * height / H), height - 1);
        const unsigned char* line = pixels + qint64(sourceRow) * width * 4;
        for (int x = 0; x < W; ++x)
            row[x] = greyOf(line + qint64(sourceColumn[x]) * 4);
    };

    MonoBitmap bitmap;
    bitmap.width = W;
    bitmap.height = H;
    const int rowBytes = (W + 7) / 8;
    bitmap.data = QByteArray(qsizetype(rowBytes) * H, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bitmap.data.data());

    // The error only ever reaches the next row, so two rows of grey levels are enough.
    std::vector<double> current(W);
    std::vector<double> next(W);
    loadRow(current, 0);
    for (int y = 0; y < H; ++y) {
        const bool hasNext = y + 1 < H;
        if (hasNext)
            loadRow(next, y + 1);
        for (int x = 0; x < W; ++x) {
            const double level = current[x];
            const bool black = level < 128.0;
            // A level of 100 prints black and hands on +100, so the dot to its right gains 43.75;
            // a level of 200 prints white and hands on -55.
            const double error = black ? level : level - 255.0;
            if (black)
                out[qsizetype(y) * rowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            if (x + 1 < W)
                current[x + 1] += error * 7.0 / 16.0;
            if (hasNext) {
                if (x > 0)
                    next[x - 1] += error * 3.0 / 16.0;
                next[x] += error * 5.0 / 16.0;
                if (x + 1 < W)
                    next[x + 1] += error * 1.0 / 16.0;
            }
        }
        // The row with the error already added becomes current; the other buffer is overwritten by
        // the next loadRow.
        std::swap(current, next);
    }
    return bitmap;
}

} // namespace norvan
