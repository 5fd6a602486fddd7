#include "services/import/catalogue_csv.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TEST(CatalogueCsvTest, QuotesEveryFieldAndEndsNoLineAfterTheLast) {
    EXPECT_EQ(CatalogueCsv::encode({{QStringLiteral("Caña \"doble\""), QStringLiteral("1;5")},
                                    {QString(), QStringLiteral("x")}}),
              QStringLiteral("\uFEFF\"Caña \"\"doble\"\"\";\"1;5\"\r\n\"\";\"x\""));
    EXPECT_EQ(CatalogueCsv::encode({}), QStringLiteral("\uFEFF"));
}

} // namespace
