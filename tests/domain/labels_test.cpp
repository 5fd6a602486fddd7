/*
 * Checks the texts shown to people and the keys used for searching: folded names, local dates,
 * payment and cash labels, order round captions and tariff colours. Each is a plain function from
 * input to result, tested with tables of cases. Unknown or unreadable input mostly gives a
 * fallback, such as the code itself, a fixed sentence or a neutral colour.
 */
#include "domain/date_text.h"
#include "domain/labels.h"
#include "domain/search_key.h"

#include <gtest/gtest.h>

using namespace norvan;

// The expectations in local time assume TZ=Europe/Madrid, as the test run sets it.

TEST(SearchKey, FoldsCaseAccentsAndOuterSpaceOnly) {
    // Folding covers a limited set of letters: Ÿ is lowered but keeps its mark, and ø stays.
    // Spaces inside the text are kept, even doubled ones; only the outer ones go, tabs and line
    // breaks included.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"Ñandú", "nandu"},
        {"ÇA", "ca"},
        {"Ÿ", "ÿ"},
        {" Café con Leche ", "cafe con leche"},
        {"PIÑA", "pina"},
        {"Crème Brûlée", "creme brulee"},
        {"Pingüino ÀÈÌÒÙ ÄËÏÖ ÂÊÎÔÛ", "pinguino aeiou aeio aeiou"},
        {"\tvino  tinto\n", "vino  tinto"},
        {"Smørrebrød", "smørrebrød"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
}

// Madrid is one hour ahead of UTC in winter, so 08:07Z shows as 09:07. With +02:00 the same clock
// time is 06:07 in UTC and shows as 07:07. Seconds are dropped, and a date that does not exist,
// such as 30 February, is as unreadable as a word.
TEST(LocalDateTime, ShowsLocalDayAndMinuteOrAFixedSentence) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"2024-03-05T08:07:00Z", "05/03/2024 09:07"},
        {"2024-07-01T22:30:00.000Z", "02/07/2024 00:30"}, // summer time moves it past midnight
        {"2024-03-05T08:07:00.123456+02:00", "05/03/2024 07:07"},
        {"2024-03-05T08:07:00", "05/03/2024 08:07"}, // no zone: already local
        {"", "Fecha no disponible"},
        {"ayer", "Fecha no disponible"},
        {"2024-02-30T10:00:00Z", "Fecha no disponible"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLocalDateTime(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

// A code without a label comes back unchanged, so a new kind still shows something.
TEST(Labels, PaymentMethodsCashKindsAndItemCounts) {
    EXPECT_EQ(paymentMethodLabel("cash"), "Efectivo");
    EXPECT_EQ(paymentMethodLabel("card"), "Tarjeta");
    EXPECT_EQ(paymentMethodLabel("bizum"), "Bizum");
    EXPECT_EQ(paymentMethodLabel("voucher"), "voucher");

    const struct {
        const char* kind;
        const char* label;
    } kinds[] = {
        {"payment", "Cobro"},
        {"cashMove", "Entrada o retirada"},
        {"methodCorrection", "Corrección de forma de pago"},
        {"refund", "Devolución"},
        {"advanceRefund", "Reintegro de anticipo"},
        {"void", "Anulación de unidades"},
        {"cancel", "Cancelación de cuenta"},
        {"writeOff", "Impago"},
        {"writeOffRecovery", "Cobro de impago anterior"},
        {"discount", "Descuento"},
        {"invitation", "Invitación"},
        {"somethingNew", "somethingNew"},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(cashKindLabel(QString::fromUtf8(k.kind)), QString::fromUtf8(k.label));

    // Only exactly 1 takes the singular; 0 and -1 take the plural.
    EXPECT_EQ(itemCountLabel(0), QString::fromUtf8("0 artículos"));
    EXPECT_EQ(itemCountLabel(1), QString::fromUtf8("1 artículo"));
    EXPECT_EQ(itemCountLabel(2), QString::fromUtf8("2 artículos"));
    EXPECT_EQ(itemCountLabel(-1), QString::fromUtf8("-1 artículos"));
}

// roundAt decides which fields count. When it is set, the caption uses round, roundAt and roundBy
// and ignores the ongoing number; when it is missing or null, it uses that number with
// localOrderedAt and localOrderedBy. Known parts are joined by " · ", and "Pedido" stands in for a
// missing number.
TEST(OrderRoundCaption, StampedAndOngoingRounds) {
    // 11:30:05 in UTC is 13:30:05 in Madrid in June.
    const Json taking = {{"localOrderedAt", "2024-06-01T11:30:05Z"}};
    const Json stamped = {{"round", 3},
                          {"roundAt", "2024-06-01T19:04:09.000Z"},
                          {"roundBy", "Pilar"},
                          {"roundClock", "registered"},
                          {"localOrderedAt", "2024-06-01T11:30:05Z"},
                          {"localOrderedBy", "Ana"}};
    // An unreadable roundAt gives an empty caption and does not fall back to localOrderedAt. Of
    // the clocks, "registered" adds "hora de registro", while "ordered" or none adds nothing.
    const struct {
        const char* name;
        Json round;
        std::optional<qint64> ongoing;
        const char* caption;
    } cases[] = {
        {"nothing known", Json::object(), std::nullopt, ""},
        {"ongoing without time", Json::object(), 2, "2ª ronda · en curso · hora del pedido no registrada"},
        {"ongoing", taking, 2, "2ª ronda · en curso · 13:30:05"},
        {"taken without number",
         {{"localOrderedAt", "2024-06-01T11:30:05Z"}, {"localOrderedBy", "Ana"}},
         std::nullopt,
         "Pedido · 13:30:05 · Ana"},
        {"stamped", stamped, std::nullopt, "3ª ronda · hora de registro · 21:04:09 · Pilar"},
        {"stamped ignores the ongoing number", stamped, 5, "3ª ronda · hora de registro · 21:04:09 · Pilar"},
        {"stamped without number",
         {{"roundAt", "2024-06-01T19:04:09Z"}, {"roundClock", "ordered"}},
         5,
         "Pedido · 21:04:09"},
        {"stamped but unreadable", {{"roundAt", "luego"}, {"localOrderedAt", "2024-06-01T11:30:05Z"}}, 2, ""},
        {"null stamp is no stamp",
         {{"roundAt", nullptr}, {"localOrderedAt", "2024-06-01T11:30:05Z"}},
         2,
         "2ª ronda · en curso · 13:30:05"},
        {"empty sender left out",
         {{"round", 1}, {"roundAt", "2024-06-01T19:04:09Z"}, {"roundBy", ""}},
         std::nullopt,
         "1ª ronda · 21:04:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderRoundCaption(c.round, c.ongoing), QString::fromUtf8(c.caption)) << c.name;
}

// An integer color in the entry wins, even for a built-in id. A text, a fraction or null there is
// passed over, and the id decides: barra, salon and terraza have their own colours and other
// entries get 0xFF7B4FB8. The values exceed a signed 32-bit integer, hence qint64.
TEST(TariffColor, OwnColourThenBuiltInThenNeutral) {
    const struct {
        Json entry;
        qint64 color;
    } cases[] = {
        {{{"id", "barra"}, {"name", "Barra"}}, 0xFF2F6FB5},
        {{{"id", "salon"}}, 0xFF2E8B57},
        {{{"id", "terraza"}}, 0xFFD9822B},
        {{{"id", "b5c1-tarifa-happy-hour"}}, 0xFF7B4FB8},
        {Json(), 0xFF7B4FB8},
        {{{"id", "salon"}, {"color", 0xFF112233}}, 0xFF112233},
        {{{"id", "t1"}, {"color", 0xFF112233}}, 0xFF112233},
        {{{"id", "salon"}, {"color", "red"}}, 0xFF2E8B57},
        {{{"id", "salon"}, {"color", 1.5}}, 0xFF2E8B57},
        {{{"id", "salon"}, {"color", nullptr}}, 0xFF2E8B57},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tariffColor(c.entry), c.color) << c.entry.dump();
}
