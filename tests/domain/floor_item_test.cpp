/*
 * Checks the table of floor item kinds and the items that refer to it by key. An item read by
 * fromConfig keeps its own values, and its kind supplies the size and label it lacks. Unknown
 * kinds are tolerated, wrongly typed fields are refused, and sameLayout compares two items apart
 * from their id.
 */
#include "domain/floor_item.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace norvan;

TEST(FloorItem, KindTable) {
    const QList<FloorItemKind>& kinds = floorItemKinds();
    ASSERT_EQ(kinds.size(), 14);
    EXPECT_EQ(kinds.first(), (FloorItemKind{"barra", "Barra", 280, 70}));
    EXPECT_EQ(floorItemKind("tele"), (FloorItemKind{"tele", QString::fromUtf8("Televisión"), 110, 40}));
    EXPECT_EQ(kinds.last(), (FloorItemKind{"texto", "Texto", 140, 44}));
    // The set drops repeats, so 14 keys here means that no two kinds share one.
    QSet<QString> keys;
    for (const FloorItemKind& kind : kinds)
        keys.insert(kind.key);
    EXPECT_EQ(keys.size(), 14);
}

TEST(FloorItem, FromConfigWithDefaultsAndUnknownKind) {
    const FloorItem door = FloorItem::fromConfig({{"id", "f1"},
                                                  {"roomId", "z1"},
                                                  {"kind", "puerta"},
                                                  {"gridX", 10},
                                                  {"width", 120},
                                                  {"extra", "ignored"}});
    // Missing fields take defaults and the unknown "extra" is ignored. The width of 120 is the
    // item's own, while the height of 30 comes from the kind.
    EXPECT_EQ(door.label, QString());
    EXPECT_EQ(door.gridX, 10);
    EXPECT_EQ(door.gridY, 0);
    EXPECT_EQ(door.effectiveWidth(), 120);
    EXPECT_EQ(door.effectiveHeight(), 30);
    EXPECT_EQ(door.shownLabel(), QStringLiteral("Puerta"));

    // A kind from a newer program draws as text rather than failing the whole plan.
    const FloorItem hologram =
        FloorItem::fromConfig({{"id", "f2"}, {"roomId", "z1"}, {"kind", "holograma"}, {"label", "   "}});
    // type() falls back to "texto", which gives the 140 by 44 size. A label of spaces counts as
    // blank, so the kind's name is shown.
    EXPECT_EQ(hologram.type().key, QStringLiteral("texto"));
    EXPECT_EQ(hologram.effectiveWidth(), 140);
    EXPECT_EQ(hologram.effectiveHeight(), 44);
    EXPECT_EQ(hologram.shownLabel(), QStringLiteral("Texto"));
    EXPECT_EQ(hologram.kind, QStringLiteral("holograma")); // kept, so a save does not lose it

    const FloorItem named{.id = "f3", .roomId = "z1", .kind = "planta", .label = "  Ficus "};
    EXPECT_EQ(named.shownLabel(), QStringLiteral("Ficus"));

    // In order: no id, a kind that is not text, a fractional position, a colour given as text, and
    // an entry that is not an object.
    const Json broken[] = {
        {{"roomId", "z1"}, {"kind", "planta"}},
        {{"id", "f4"}, {"roomId", "z1"}, {"kind", 3}},
        {{"id", "f4"}, {"roomId", "z1"}, {"kind", "planta"}, {"gridX", 1.5}},
        {{"id", "f4"}, {"roomId", "z1"}, {"kind", "planta"}, {"color", "verde"}},
        Json::array(),
    };
    for (const Json& entry : broken)
        EXPECT_THROW(FloorItem::fromConfig(entry), std::invalid_argument) << entry.dump();
}

TEST(FloorItem, SameLayoutIgnoresOnlyTheId) {
    const FloorItem a{.id = "f1", .roomId = "z1", .kind = "planta", .gridX = 5, .color = 0xFF00FF00};
    FloorItem b = a;
    b.id = QStringLiteral("f2");
    EXPECT_TRUE(a.sameLayout(b));
    // The stored label is compared, not the shown one: a blank label differs from an empty one
    // although both show the kind's name.
    b.label = QStringLiteral(" ");
    EXPECT_FALSE(a.sameLayout(b));
    b = a;
    b.rotation = 90;
    EXPECT_FALSE(a.sameLayout(b));
}
