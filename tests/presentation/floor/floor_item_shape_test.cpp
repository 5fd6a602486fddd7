/*
 * Checks how a drawing's kind, size, label, colour and selection turn into the geometry used to
 * paint it. A table of cases compares the decoration and content of one shape per row, and the
 * later tests cover what exact rows can't: the icons of all kinds, the fitting of content whose
 * text width depends on the font, and turned boxes. Nothing is painted; each test calls the
 * geometry function and reads its result.
 */
#include "presentation/floor/floor_item_shape.h"

#include <QGuiApplication>
#include <QPalette>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// QColor's constructor from a QRgb ignores the alpha byte; fromRgba keeps it.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// Replaces the alpha instead of multiplying it, so the result is the same whatever alpha the value
// carried.
QColor withOpacity(QRgb value, qreal opacity) {
    QColor color = argb(value);
    color.setAlphaF(float(opacity));
    return color;
}

// One row: a drawing, whether it is selected, and the shape expected from them. Rows are filled by
// position, so a field added or moved here shifts the values of every row.
struct ItemCase {
    const char* name;
    FloorItem item;
    bool highlighted;
    QSizeF box;
    // Half the box for the round kinds, as 45 for a 90 by 90 umbrella, which makes a full circle;
    // a small fixed corner for the others.
    QSizeF radii;
    // The base colour, from the drawing or else its kind; the fill and the unselected border are
    // usually this colour at a lower opacity.
    QColor color;
    QColor fill;
    QColor borderColor;
    qreal borderWidth;
    std::optional<FloorIcon> icon;
    // 0 when there is no icon.
    qreal iconSize;
    // The text as shown, which can differ from the drawing's own label: trimmed, replaced or
    // dropped.
    QString label;
    int labelSize;
    // Compared only when the row has content, as the arrangement means nothing without any.
    bool sideBySide;
    bool content;
};

} // namespace

TEST(FloorItemShape, DecorationAndContentFollowTheKind) {
    // Read from the running application, so the selected border is checked against the current
    // palette instead of a fixed colour.
    const QColor primary = QGuiApplication::palette().color(QPalette::Highlight);
    const QColor clear(Qt::transparent);
    const QString none;
    // Rows worth knowing before a change: " Vip " is trimmed to "Vip"; a wall drops its label and
    // fills solid; a text without a label shows "Texto" at size 18 with no fill, and no border
    // until selected. With icon and label, 300 by 100 puts them side by side and 120 by 120 stacks
    // them. The icon is 44 in the larger boxes, 33 in 90 by 60 and 14 in 20 by 20.
    const QList<ItemCase> cases{
        {"umbrella of no colour",
         FloorItem{.kind = QStringLiteral("sombrilla")},
         false,
         {90, 90},
         {45, 45},
         argb(0xFFF9A825),
         withOpacity(0xFFF9A825, 0.16),
         withOpacity(0xFFF9A825, 0.7),
         1.5,
         FloorIcon::beachUmbrella,
         44,
         none,
         13,
         false,
         true},
        {"unknown kind without a label",
         FloorItem{.kind = QStringLiteral("xyz")},
         false,
         {140, 44},
         {8, 8},
         argb(0xFF455A64),
         withOpacity(0xFF455A64, 0.16),
         withOpacity(0xFF455A64, 0.7),
         1.5,
         std::nullopt,
         0,
         none,
         13,
         false,
         false},
        {"unknown kind with a label",
         FloorItem{.kind = QStringLiteral("xyz"), .label = QStringLiteral(" Vip ")},
         false,
         {140, 44},
         {8, 8},
         argb(0xFF455A64),
         withOpacity(0xFF455A64, 0.16),
         withOpacity(0xFF455A64, 0.7),
         1.5,
         std::nullopt,
         0,
         QStringLiteral("Vip"),
         13,
         true,
         true},
        {"wall with a label",
         FloorItem{.kind = QStringLiteral("pared"), .label = QStringLiteral("Muro")},
         false,
         {240, 16},
         {2, 2},
         argb(0xFF455A64),
         argb(0xFF455A64),
         withOpacity(0xFF455A64, 0.7),
         1.5,
         std::nullopt,
         0,
         none,
         13,
         false,
         false},
        {"column without a label",
         FloorItem{.kind = QStringLiteral("columna")},
         false,
         {50, 50},
         {25, 25},
         argb(0xFF78909C),
         withOpacity(0xFF78909C, 0.16),
         withOpacity(0xFF78909C, 0.7),
         1.5,
         std::nullopt,
         0,
         none,
         13,
         false,
         false},
        {"wide bar with a label",
         FloorItem{
             .kind = QStringLiteral("barra"), .label = QStringLiteral("Barra"), .width = 300, .height = 100},
         false,
         {300, 100},
         {8, 8},
         argb(0xFF8D6E63),
         withOpacity(0xFF8D6E63, 0.16),
         withOpacity(0xFF8D6E63, 0.7),
         1.5,
         FloorIcon::barGlass,
         44,
         QStringLiteral("Barra"),
         13,
         true,
         true},
        {"tall kitchen with a label stacks",
         FloorItem{.kind = QStringLiteral("cocina"),
                   .label = QStringLiteral("Cocina"),
                   .width = 120,
                   .height = 120},
         false,
         {120, 120},
         {8, 8},
         argb(0xFFEF6C00),
         withOpacity(0xFFEF6C00, 0.16),
         withOpacity(0xFFEF6C00, 0.7),
         1.5,
         FloorIcon::kitchenPot,
         44,
         QStringLiteral("Cocina"),
         13,
         false,
         true},
        {"small plant",
         FloorItem{.kind = QStringLiteral("planta"), .width = 20, .height = 20},
         false,
         {20, 20},
         {10, 10},
         argb(0xFF2E7D32),
         withOpacity(0xFF2E7D32, 0.16),
         withOpacity(0xFF2E7D32, 0.7),
         1.5,
         FloorIcon::flower,
         14,
         none,
         13,
         false,
         true},
        {"empty text",
         FloorItem{.kind = QStringLiteral("texto")},
         false,
         {140, 44},
         {8, 8},
         argb(0xFF455A64),
         clear,
         clear,
         1.5,
         std::nullopt,
         0,
         QStringLiteral("Texto"),
         18,
         true,
         true},
        {"selected text",
         FloorItem{.kind = QStringLiteral("texto")},
         true,
         {140, 44},
         {8, 8},
         argb(0xFF455A64),
         clear,
         primary,
         3,
         std::nullopt,
         0,
         QStringLiteral("Texto"),
         18,
         true,
         true},
        {"own colour",
         FloorItem{.kind = QStringLiteral("caja"), .color = 0xFF3949AB},
         false,
         {90, 60},
         {8, 8},
         argb(0xFF3949AB),
         withOpacity(0xFF3949AB, 0.16),
         withOpacity(0xFF3949AB, 0.7),
         1.5,
         FloorIcon::cashRegister,
         33,
         none,
         13,
         false,
         true},
    };
    for (const ItemCase& c : cases) {
        // Adds the row's name to a failure, since every row fails on the same lines.
        SCOPED_TRACE(c.name);
        const FloorItemShapeGeometry shape = floorItemShapeGeometry(c.item, c.highlighted);
        EXPECT_EQ(shape.box, c.box);
        EXPECT_EQ(shape.radii, c.radii);
        EXPECT_EQ(shape.color, c.color);
        // The colour can also be asked for on its own, and both ways must agree.
        EXPECT_EQ(floorItemColor(c.item), c.color);
        EXPECT_EQ(shape.fill, c.fill);
        EXPECT_EQ(shape.borderColor, c.borderColor);
        EXPECT_EQ(shape.borderWidth, c.borderWidth);
        EXPECT_EQ(shape.icon, c.icon);
        EXPECT_DOUBLE_EQ(shape.iconSize, c.iconSize);
        EXPECT_EQ(shape.label, c.label);
        EXPECT_EQ(shape.labelSize, c.labelSize);
        if (c.content) {
            EXPECT_EQ(shape.sideBySide, c.sideBySide);
        }
        EXPECT_EQ(shape.hasContent(), c.content);
    }
}

TEST(FloorItemShape, TheKindsWithoutAnIconAreWallsColumnsAndTexts) {
    // Goes through the full list of kinds, so one added later without an icon fails here until it
    // is named as plain.
    for (const FloorItemKind& kind : floorItemKinds()) {
        const bool plain = kind.key == QLatin1String("pared") || kind.key == QLatin1String("columna") ||
                           kind.key == QLatin1String("texto");
        EXPECT_EQ(floorItemIcon(kind.key).has_value(), !plain) << qPrintable(kind.key);
    }
    EXPECT_EQ(floorItemIcon(QStringLiteral("xyz")), std::nullopt);
}

TEST(FloorItemShape, ASmallPlantsIconJustFitsInsideTheMargin) {
    const FloorItemShapeGeometry shape =
        floorItemShapeGeometry(FloorItem{.kind = QStringLiteral("planta"), .width = 20, .height = 20});
    // The margin is 3 on each side: 20 - 2 · 3 leaves 14, the icon's size, so the scale stays at
    // exactly 1.
    EXPECT_EQ(shape.contentSize, QSizeF(14, 14));
    EXPECT_EQ(shape.contentArea, QRectF(3, 3, 14, 14));
    EXPECT_DOUBLE_EQ(shape.contentScale, 1);
}

TEST(FloorItemShape, ContentIsScaledDownToTheBoundsAndNeverUp) {
    const FloorItemShapeGeometry wide = floorItemShapeGeometry(FloorItem{
        .kind = QStringLiteral("barra"), .label = QStringLiteral("Barra"), .width = 300, .height = 100});
    EXPECT_DOUBLE_EQ(wide.contentScale, 1);
    // Icon 44, gap 4, then the text. Its width depends on the font, so only a lower bound is
    // certain; the height is the icon's, the taller of the two.
    EXPECT_GT(wide.contentSize.width(), 44 + 4);
    EXPECT_DOUBLE_EQ(wide.contentSize.height(), 44);

    const FloorItemShapeGeometry narrow =
        floorItemShapeGeometry(FloorItem{.kind = QStringLiteral("texto"),
                                         .label = QStringLiteral("Terraza cubierta"),
                                         .width = 60,
                                         .height = 30});
    EXPECT_LT(narrow.contentScale, 1);
    // A box 60 wide leaves 54 inside the margins. The scaled width may reach that limit, so
    // rounding needs the small tolerance.
    EXPECT_LE(narrow.contentSize.width() * narrow.contentScale, 54 + 1e-9);

    // A box of 6 is used up by the two margins of 3, so even a kind that has an icon shows
    // nothing.
    const FloorItemShapeGeometry none =
        floorItemShapeGeometry(FloorItem{.kind = QStringLiteral("caja"), .width = 6, .height = 6});
    EXPECT_FALSE(none.hasContent());
}

TEST(FloorItemShape, ATurnedDrawingTurnsItsBoxButKeepsItsContentUprightAndCentred) {
    const FloorItem turned{.kind = QStringLiteral("tele"), .gridX = 200, .gridY = 100, .rotation = 45};
    const FloorItemShapeGeometry shape = floorItemShapeGeometry(turned);
    EXPECT_EQ(shape.rotation, 45);
    // The box keeps its unturned size; the turn is carried by the rotation and appears only in the
    // bounds.
    EXPECT_EQ(shape.box, QSizeF(110, 40));
    // The default 110 by 40 gives (110 + 40) · √2 / 2, about 106.1, around the centre (200 + 55,
    // 100 + 20).
    EXPECT_NEAR(shape.bounds.width(), 150 * std::sqrt(2.0) / 2, 1e-9);
    EXPECT_NEAR(shape.bounds.center().x(), 255, 1e-9);
    EXPECT_NEAR(shape.bounds.center().y(), 120, 1e-9);
    EXPECT_EQ(shape.contentArea.center(), shape.bounds.center());
    // The content is fitted to the upright bounds, not to the turned box, which is why it needs no
    // rotation of its own.
    EXPECT_EQ(shape.contentArea, shape.bounds.adjusted(3, 3, -3, -3));
}
