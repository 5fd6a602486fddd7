#pragma once

#include "presentation/prompts/account_dialog_inputs.h"
#include "presentation/prompts/line_counts.h"

namespace norvan {

// Which units pass from one account to another, line by line, without widgets. The lines are the
// source's live ones as they were when it opened.
class MoveUnitsModel {
public:
    explicit MoveUnitsModel(MoveUnitsRequest request);

    const MoveUnitsRequest& request() const { return m_request; }
    const QList<OrderLine>& lines() const { return m_lines; }
    // Under the name: the quantity, where it is and the unit price.
    QString lineDetail(const OrderLine& line) const;

    qint64 chosen(const QString& id) const { return m_counts.count(id); }
    bool canLess(const OrderLine& line) const { return m_counts.canLess(line.id); }
    bool canMore(const OrderLine& line) const { return m_counts.canMore(line.id, line.quantity); }
    void less(const OrderLine& line) { m_counts.less(line.id); }
    void more(const OrderLine& line) { m_counts.more(line.id, line.quantity); }
    void all(const OrderLine& line) { m_counts.set(line.id, line.quantity); }
    void everything();

    // Cents of the chosen units, each line's discount going with its units.
    qint64 amount() const;
    QString confirmLabel() const;
    // Units of a line priced 0 may be passed too.
    bool confirmEnabled() const;
    // Only the lines with units chosen.
    UnitsByLine result() const;

private:
    MoveUnitsRequest m_request;
    QList<OrderLine> m_lines;
    LineCounts m_counts;
};

} // namespace norvan
