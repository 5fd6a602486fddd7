#include "presentation/cash/z_report_list_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

QList<ZReportSummary> closures(int from, int count) {
    QList<ZReportSummary> page;
    for (int n = from; n > from - count; --n)
        page.append(
            {QStringLiteral("z%1").arg(n), QStringLiteral("Z-%1").arg(n), QStringLiteral("fecha"), 0, 0});
    return page;
}

QStringList ids(const ZReportListModel& model) {
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed.append(model.report(row).id);
    return listed;
}

} // namespace

// "Ver más" adds the older closures under the newest page; a redraw with the same newest page keeps
// them, a new Z starts over from the newest; a short page says there is nothing older.
TEST(ZReportListModelTest, OlderPagesStayUnderTheSameNewestPage) {
    ZReportListModel model;
    model.setReports(closures(9, 3), 3);
    EXPECT_TRUE(model.mayHaveMore());
    model.appendReports(closures(6, 3));
    EXPECT_TRUE(model.mayHaveMore());
    model.setReports(closures(9, 3), 3);
    EXPECT_EQ(ids(model).size(), 6);
    model.appendReports(closures(3, 2));
    EXPECT_FALSE(model.mayHaveMore());
    EXPECT_EQ(ids(model), (QStringList{QStringLiteral("z9"), QStringLiteral("z8"), QStringLiteral("z7"),
                                       QStringLiteral("z6"), QStringLiteral("z5"), QStringLiteral("z4"),
                                       QStringLiteral("z3"), QStringLiteral("z2")}));

    model.setReports(closures(10, 3), 3);
    EXPECT_EQ(ids(model), (QStringList{QStringLiteral("z10"), QStringLiteral("z9"), QStringLiteral("z8")}));
    model.setReports(closures(2, 2), 3);
    EXPECT_FALSE(model.mayHaveMore());
}
