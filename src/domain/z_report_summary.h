#pragma once

#include <QString>

namespace norvan {

// What the list of stored closures shows of one Z; the whole report is read when it is opened.
struct ZReportSummary {
    QString id;
    QString number;
    QString date;
    qint64 grossSales = 0;
    qint64 difference = 0; // the day's: its count against its opening, cash and moves

    bool operator==(const ZReportSummary&) const = default;
};

} // namespace norvan
