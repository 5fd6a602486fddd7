/*
 * Checks the counting rules behind the linked extras prompt without any widget. Taps change a
 * count per extra, bounded by that extra's quantity, and the texts and the result are read back
 * from those counts. The list height is a static calculation, tested apart.
 */
#include "presentation/prompts/linked_extras_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

OrderLine line(const char* id, const char* name, qint64 quantity) {
    OrderLine l;
    l.id = QString::fromLatin1(id);
    l.name = QString::fromUtf8(name);
    l.quantity = quantity;
    return l;
}

} // namespace

TEST(LinkedExtrasModel, CountsStayWithinEachExtraAndUntouchedOnesLeaveNone) {
    // The middle argument is the number of units taken off, which the sentence sets against the
    // line's 2.
    LinkedExtrasModel model({line("h", "Hamburguesa", 2), 1, {line("q", "Queso", 1), line("b", "Bacon", 3)}});
    EXPECT_EQ(model.text(), QStringLiteral("Retiras 1 de 2 unidades de Hamburguesa. Estos extras no están en "
                                           "todas las unidades. Elige los que corresponden a lo retirado."));
    const OrderLine cheese = model.extras()[0];
    const OrderLine bacon = model.extras()[1];
    EXPECT_EQ(LinkedExtrasModel::extraText(bacon), QStringLiteral("Bacon · 3 en la cuenta"));
    EXPECT_EQ(model.result(), (UnitsByLine{{QStringLiteral("q"), 0}, {QStringLiteral("b"), 0}}))
        << "untouched: 0 for every extra";

    EXPECT_FALSE(model.canLess(cheese));
    model.less(cheese);
    // The cheese has quantity 1, so the second call leaves the count at 1.
    model.more(cheese);
    model.more(cheese);
    EXPECT_EQ(model.count(QStringLiteral("q")), 1);
    EXPECT_FALSE(model.canMore(cheese));
    EXPECT_EQ(model.countText(cheese), QStringLiteral("1 a retirar"));
    model.more(bacon);
    EXPECT_EQ(model.result(), (UnitsByLine{{QStringLiteral("q"), 1}, {QStringLiteral("b"), 1}}));
}

TEST(LinkedExtrasModel, ListHeight) {
    struct Case {
        qsizetype extras;
        qreal scale;
        int window;
        int height;
    };
    // One extra in 800 px needs 220, between the floor of 160 and the cap of 440. In 768 px the
    // cap is 422.4, cut to 422.
    for (const Case& c : std::vector<Case>{
             {1, 1, 800, 220},
             {0, 1, 800, 160}, // never below 160
             {2, 1.5, 800, 440},
             {10, 1, 800, 440}, // 55 % of 800
             {10, 1, 768, 422},
         })
        EXPECT_EQ(LinkedExtrasModel::listHeight(c.extras, c.scale, c.window), c.height)
            << c.extras << " extras at " << c.scale << " in " << c.window;
}
