#include "services/printing/mono_bitmap.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

QByteArray filled(int width, int height, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    QByteArray pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.append(char(r)).append(char(g)).append(char(b)).append(char(a));
    return pixels;
}

int blackDots(const MonoBitmap& bitmap) {
    int count = 0;
    for (const char byte : bitmap.data)
        count += __builtin_popcount(static_cast<unsigned char>(byte));
    return count;
}

TEST(MonoBitmap, ScalesToTheTargetWidthWithinItsLimits) {
    struct Case {
        int width, height, target;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {100, 50, 384, 384, 192},
        {10, 10, 5, 8, 8},
        {3, 1, 8, 8, 3}, // 8/3 = 2.67 rounds up
        {4, 1, 10, 10, 3},
        {8, 1, 12, 12, 2},
        {40, 1, 8, 8, 1}, // 0.2 stays at least one row
        {10, 5000, 100, 100, 2400},
        {10, 10, 5000, 2040, 2040},
    };
    for (const Case& c : cases) {
        const auto bitmap =
            MonoBitmap::fromRgba(filled(c.width, c.height, 0, 0, 0, 255), c.width, c.height, c.target);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, c.expectedWidth) << c.width << "x" << c.height << " @" << c.target;
        EXPECT_EQ(bitmap->height, c.expectedHeight) << c.width << "x" << c.height << " @" << c.target;
        EXPECT_EQ(bitmap->data.size(), (c.expectedWidth + 7) / 8 * c.expectedHeight);
    }
}

TEST(MonoBitmap, TransparentIsWhiteAndOpaqueBlackFillsOnlyRealDots) {
    const auto clear = MonoBitmap::fromRgba(filled(100, 50, 0, 0, 0, 0), 100, 50, 384);
    ASSERT_TRUE(clear);
    EXPECT_EQ(blackDots(*clear), 0);
    EXPECT_EQ(clear->data.size(), 48 * 192);

    // Ten dots wide: the last byte of each row keeps its six padding bits clear.
    const auto black = MonoBitmap::fromRgba(filled(5, 2, 0, 0, 0, 255), 5, 2, 10);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->data.toHex(), "ffc0ffc0ffc0ffc0");
}

TEST(MonoBitmap, DithersGreyIntoAnEvenPattern) {
    // Mid grey dithers to about half black: the error is carried, not dropped.
    const auto grey = MonoBitmap::fromRgba(filled(64, 64, 130, 130, 130, 255), 64, 64, 64);
    ASSERT_TRUE(grey);
    EXPECT_NEAR(blackDots(*grey), 64 * 64 / 2, 64);
    // The first dot is not below the threshold, so white; its error makes the next one black.
    EXPECT_EQ(static_cast<unsigned char>(grey->data.at(0)) & 0xC0, 0x40);
}

TEST(MonoBitmap, RefusesMissingPixelsAndEmptySizes) {
    EXPECT_FALSE(MonoBitmap::fromRgba(filled(10, 10, 0, 0, 0, 255).chopped(1), 10, 10, 384));
    EXPECT_FALSE(MonoBitmap::fromRgba(QByteArray(), 0, 10, 384));
    EXPECT_FALSE(MonoBitmap::fromRgba(QByteArray(), 10, 0, 384));
}

} // namespace
