/*
 * Pins down the JSON text of an import plan and the digest taken from it. Each test starts from
 * the plan smallPlan builds, checking it as it is or changing a copy, so an edit there also
 * changes the literal JSON expected below. The first test fixes the text, the next two tie
 * importDigest to SHA-256 over that text, and the last shows which changes move the digest and
 * which leave it alone.
 */
#include "domain/catalogue_import_plan.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Between them the entries show both states of the optional fields: one family and one product
// have an existingId and the others none, and cana leaves code, barcode, cost and formats unset
// while tortilla fills them.
CatalogueImportPlan smallPlan() {
    CatalogueImportPlan plan;
    plan.source = QStringLiteral("carta.csv");
    plan.update = true;
    // The empty braces leave existingId without a value, which the JSON shows as null.
    plan.families = {{QStringLiteral("BEBIDAS"), QStringLiteral("Bebidas"), QStringLiteral("barra"), {}},
                     {QStringLiteral("COCINA"), QStringLiteral("Cocina"), QStringLiteral("cocina"),
                      QStringLiteral("f-1")}};
    ImportProductPlan cana;
    cana.line = 2;
    cana.name = QStringLiteral("Caña");
    cana.family = QStringLiteral("BEBIDAS");
    cana.vat = 10;
    cana.position = 1;
    cana.prices = {{QStringLiteral("barra"), 180}, {QStringLiteral("salon"), 200}};
    ImportProductPlan tortilla;
    tortilla.line = 3;
    tortilla.name = QStringLiteral("Tortilla 2€");
    tortilla.code = QStringLiteral("T1");
    tortilla.barcode = QStringLiteral("8410000000001");
    tortilla.family = QStringLiteral("COCINA");
    tortilla.vat = 10;
    tortilla.position = 2;
    tortilla.prices = {{QStringLiteral("barra"), 250}};
    tortilla.cost = 90;
    tortilla.existingId = QStringLiteral("p-9");
    tortilla.formats = {{4, QStringLiteral("Ración"), {{QStringLiteral("barra"), 900}}}};
    plan.products = {cana, tortilla};
    return plan;
}

} // namespace

// Unset fields are written in three ways: code and barcode as empty strings, cost and existingId
// as null, and formats not at all. Since the digest hashes this text, a moved or added key changes
// the digests too.
TEST(CatalogueImportPlan, WritesItsJsonInTheFixedKeyOrder) {
    EXPECT_EQ(
        compactJson(smallPlan().toJson()),
        QStringLiteral(
            R"({"source":"carta.csv","update":true,"families":[)"
            R"({"key":"BEBIDAS","name":"Bebidas","destination":"barra","existingId":null},)"
            R"({"key":"COCINA","name":"Cocina","destination":"cocina","existingId":"f-1"}],"products":[)"
            R"({"line":2,"name":"Caña","family":"BEBIDAS","vat":10,"prices":{"barra":180,"salon":200},)"
            R"("code":"","barcode":"","cost":null,"position":1,"existingId":null},)"
            R"({"line":3,"name":"Tortilla 2€","family":"COCINA","vat":10,"prices":{"barra":250},)"
            R"("code":"T1","barcode":"8410000000001","cost":90,"position":2,"existingId":"p-9",)"
            R"("formats":[{"line":4,"name":"Ración","prices":{"barra":900}}]}]})"));
}

TEST(CatalogueImportPlan, DigestIsTheHashOfTheUtf8Json) {
    const CatalogueImportPlan plan = smallPlan();
    const QString digest = importDigest(plan);
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(compactJson(plan.toJson()).toUtf8(),
                                                                   QCryptographicHash::Sha256)
                                              .toHex()));
    // SHA-256 gives 32 bytes, so 64 hexadecimal digits.
    EXPECT_EQ(digest.size(), 64);
    EXPECT_TRUE(compactJson(plan.toJson())
                    .toUtf8()
                    .contains("Ca\xc3\xb1"
                              "a"));
}

// The expected value hashes the JSON library's own dump, so importDigest has to agree with it on
// text that is hard to escape or encode.
TEST(CatalogueImportPlan, DigestHashesTheTextTheJsonWriterWrites) {
    CatalogueImportPlan plan = smallPlan();
    plan.update = false;
    plan.source = QStringLiteral("c:\\cartas\\\"nueva\".csv");
    // Holds a high and a low surrogate, each without its partner, then control characters. The
    // closing 0 is needed because fromUtf16 gets no length and reads up to it.
    const char16_t odd[] = {u'a',  0xD800, u'b',  0xDC00, 0x1,   0x1F, 0x7F,
                            u'\b', u'\f',  u'\n', u'\r',  u'\t', 0};
    plan.families[0].name = QString::fromUtf16(odd) + QStringLiteral("🍺");
    // "barra" comes twice and one amount is negative; the digest must treat the repeated key just
    // as toJson does.
    plan.products[0].prices = {
        {QStringLiteral("barra"), 180}, {QStringLiteral("salon"), -5}, {QStringLiteral("barra"), 190}};
    plan.products[1].formats.append({5, QStringLiteral("Media \"ración\""), {}});
    plan.products[1].cost = -1;
    // Compact, with non-ASCII left as it is. With replace, ill-formed UTF-8 becomes U+FFFD where
    // the default handler would throw.
    const std::string dumped = plan.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ(
        importDigest(plan),
        QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(dumped), QCryptographicHash::Sha256).toHex()));
}

TEST(CatalogueImportPlan, DigestFollowsMatchesAndPriceOrderButNotArchivedFlags) {
    const CatalogueImportPlan plan = smallPlan();
    const QString digest = importDigest(plan);

    // The archived flags are not part of the JSON, so setting them leaves the digest alone.
    CatalogueImportPlan archived = plan;
    archived.families[0].archived = true;
    archived.products[1].archived = true;
    EXPECT_EQ(importDigest(archived), digest);

    // A cleared list and a newly assigned empty one must hash alike, while losing the format
    // tortilla had must show.
    CatalogueImportPlan noFormats = plan;
    noFormats.products[1].formats.clear();
    CatalogueImportPlan emptyFormats = noFormats;
    emptyFormats.products[1].formats = {};
    EXPECT_EQ(importDigest(noFormats), importDigest(emptyFormats));
    EXPECT_NE(importDigest(noFormats), digest);

    CatalogueImportPlan familyMatch = plan;
    familyMatch.families[0].existingId = QStringLiteral("f-2");
    EXPECT_NE(importDigest(familyMatch), digest);

    CatalogueImportPlan productMatch = plan;
    productMatch.products[0].existingId = QStringLiteral("p-1");
    EXPECT_NE(importDigest(productMatch), digest);

    // Same two prices, swapped: they are hashed in list order, not sorted first.
    CatalogueImportPlan reordered = plan;
    std::swap(reordered.products[0].prices[0], reordered.products[0].prices[1]);
    EXPECT_NE(importDigest(reordered), digest);
}
