/*
 * Checks that an import result survives the trip to JSON and back, and that its summary reads as
 * proper Spanish.
 */
#include "domain/catalogue_import_result.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(CatalogueImportResult, JsonRoundTripAndDefaults) {
    const CatalogueImportResult result{2, 5, 1, 3, QStringLiteral("/datos/copia.db")};
    EXPECT_EQ(
        compactJson(result.toJson()),
        QStringLiteral(R"({"families":2,"created":5,"updated":1,"unchanged":3,"backup":"/datos/copia.db"})"));
    EXPECT_EQ(CatalogueImportResult::fromJson(result.toJson()), result);
    // A missing key and a null one both read as the default, so incomplete JSON gives zero counts
    // instead of an error.
    EXPECT_EQ(CatalogueImportResult::fromJson(Json::object()), CatalogueImportResult{});
    EXPECT_EQ(CatalogueImportResult::fromJson(Json{{"created", nullptr}, {"backup", nullptr}}),
              CatalogueImportResult{});
    EXPECT_EQ(compactJson(CatalogueImportResult{}.toJson()),
              QStringLiteral(R"({"families":0,"created":0,"updated":0,"unchanged":0,"backup":null})"));
}

// Parts with a zero count are left out, but a result with nothing in it still says "0 artículos
// nuevos", so the sentence is not empty. Noun, adjective and verb follow the number: "ya existía"
// for 1, "ya existían" for 3.
TEST(CatalogueImportResult, SummaryNamesOnlyWhatHappened) {
    const struct {
        CatalogueImportResult result;
        const char* summary;
    } cases[] = {
        {{2, 1, 0, 3, {}}, "2 familias nuevas · 1 artículo nuevo · 3 sin tocar porque ya existían"},
        {{0, 0, 0, 0, {}}, "0 artículos nuevos"},
        {{1, 12, 1, 0, {}}, "1 familia nueva · 12 artículos nuevos · 1 actualizado"},
        {{0, 1, 2, 1, {}}, "1 artículo nuevo · 2 actualizados · 1 sin tocar porque ya existía"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.summary(), QString::fromUtf8(c.summary));
}
