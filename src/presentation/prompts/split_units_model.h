#pragma once

#include "presentation/prompts/line_counts.h"

namespace norvan {

// Which units of an account to take, line by line, without widgets.
class SplitUnitsModel {
public:
    explicit SplitUnitsModel(SplitUnitsRequest request);

    const SplitUnitsRequest& request() const { return m_request; }
    // The live lines, in the account's order.
    const QList<OrderLine>& lines() const { return m_lines; }
    // Name, then on a second line the unit price and the quantity.
    static QString lineText(const OrderLine& line);
    static QString lessTip(const OrderLine& line) { return QStringLiteral("Separar menos ") + line.name; }
    static QString moreTip(const OrderLine& line) { return QStringLiteral("Separar más ") + line.name; }

    qint64 chosen(const QString& id) const { return m_counts.count(id); }
    bool canLess(const OrderLine& line) const { return m_counts.canLess(line.id); }
    bool canMore(const OrderLine& line) const { return m_counts.canMore(line.id, line.quantity); }
    void less(const OrderLine& line) { m_counts.less(line.id); }
    void more(const OrderLine& line) { m_counts.more(line.id, line.quantity); }

    bool confirmEnabled() const { return !result().isEmpty(); }
    // Only the lines with units chosen.
    UnitsByLine result() const;

private:
    SplitUnitsRequest m_request;
    QList<OrderLine> m_lines;
    LineCounts m_counts;
};

} // namespace norvan
