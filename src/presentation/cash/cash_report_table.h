#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace norvan {

// One line of a laid-out day report.
struct CashReportLine {
    enum class Kind { Text, Section, Row, Note };
    Kind kind = Kind::Text;
    QString label;
    QString value; // rows only
    bool operator==(const CashReportLine&) const = default;
};

// The lines of a day report map (an X of the open day or a stored Z), top to bottom. Reads only the map.
QList<CashReportLine> cashReportLines(const Json& report);
// The report's business day as the screens write dates (dd/MM/yyyy).
QString cashReportDay(const Json& report);

// The day report as labelled rows grouped in sections; stateless.
class CashReportTable : public QWidget {
    Q_OBJECT
public:
    explicit CashReportTable(const Json& report, QWidget* parent = nullptr);
};

} // namespace norvan
