/*
 * Types keys into an entry of width and height and checks the text, the validity and the accepted
 * size. Field 0 is the width and field 1 the height, and keys go to the chosen one. A first digit
 * replaces the value, while a backspace first keeps the rest of it.
 */
#include "presentation/floor/floor_dimensions_entry.h"

#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Works on a copy, so a caller can try keys without changing its own entry unless it assigns the
// result.
FloorDimensionsEntry typed(FloorDimensionsEntry entry, const QStringList& keys) {
    for (const QString& key : keys)
        entry.edit(key);
    return entry;
}

} // namespace

TEST(FloorDimensionsEntry, TheFirstDigitReplacesThenDigitsExtendUpToFour) {
    FloorDimensionsEntry entry(140, 20);
    entry.edit(QStringLiteral("5"));
    EXPECT_EQ(entry.value(0), QStringLiteral("5"));
    // 5 is below the minimum of 16; one more digit makes it 50.
    EXPECT_FALSE(entry.valid());
    entry.edit(QStringLiteral("0"));
    EXPECT_EQ(entry.accept(), QSizeF(50, 20));

    entry.edit(QStringLiteral("C"));
    EXPECT_EQ(entry.fieldText(0), QStringLiteral("Ancho\n— px"));
    EXPECT_FALSE(entry.accept());
    EXPECT_EQ(typed(entry, {"1", "2", "0", "0", "5"}).value(0), QStringLiteral("1200"));

    // A chosen field replaces again on its next digit.
    entry.choose(1);
    EXPECT_EQ(entry.activeLine(), QStringLiteral("Escribiendo en: Alto"));
    entry = typed(entry, {"7", "0"});
    EXPECT_EQ(entry.value(1), QStringLiteral("70"));
    entry.choose(1);
    EXPECT_EQ(typed(entry, {"9"}).value(1), QStringLiteral("9"));
}

TEST(FloorDimensionsEntry, BackspaceFirstExtendsWhatIsLeft) {
    FloorDimensionsEntry entry(140, 20);
    // 140 loses its last digit, and the 5 extends 14 to 145.
    entry = typed(entry, {"⌫", "5"});
    EXPECT_EQ(entry.value(0), QStringLiteral("145"));
    entry = typed(entry, {"C", "⌫"});
    EXPECT_EQ(entry.value(0), QString());
}

TEST(FloorDimensionsEntry, EachValueLiesFrom16To1200) {
    const struct {
        QStringList keys;
        bool valid;
    } cases[] = {{{"0", "0", "1", "6"}, true},
                 {{"1", "2", "0", "1"}, false},
                 {{"1", "5"}, false},
                 {{"1", "2", "0", "0"}, true}};
    for (const auto& one : cases)
        EXPECT_EQ(typed(FloorDimensionsEntry(140, 20), one.keys).valid(), one.valid)
            << one.keys.join("").toStdString();
    EXPECT_EQ(typed(FloorDimensionsEntry(140, 20), {"0", "0", "1", "6"}).accept(), QSizeF(16, 20));
}
