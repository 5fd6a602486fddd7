#pragma once

#include "presentation/prompts/account_dialog_inputs.h"
#include "presentation/prompts/line_counts.h"

#include <QHash>

namespace norvan {

// Cents that `units` take off their lines: each line's discount going with its units.
qint64 movedCents(const QList<OrderLine>& lines, const UnitsByLine& units);
// What a move did, said once it is written: the dishes' units, their amount and where they went.
QString movedUnitsSentence(const MoveUnitsRequest& request, const UnitsByLine& units);

// Which units pass from one account to another, line by line, without widgets. The lines are the
// source's live ones as they were when it opened. A dish's extras are no rows of their own: they
// go with it in proportion, and only one that sits on some of its units is counted apart.
class MoveUnitsModel {
public:
    explicit MoveUnitsModel(MoveUnitsRequest request);

    const MoveUnitsRequest& request() const { return m_request; }
    // The rows: dishes and lines of their own, in account order.
    const QList<OrderLine>& lines() const { return m_lines; }
    // The live extras of a row, in account order.
    QList<OrderLine> extrasOf(const OrderLine& line) const { return m_extras.value(line.id); }
    // Under the name: the quantity, where it is, the unit price and, for a line sent to a kitchen
    // or bar, whether its paper reached it («Enviado», «Sin imprimir» and the like).
    QString lineDetail(const OrderLine& line) const;
    // The same, saying whether the extra simply goes with its dish or its units are chosen.
    QString extraDetail(const OrderLine& extra) const;
    // An extra on only some units of its dish: its units are chosen on their own.
    bool extraAsked(const OrderLine& extra) const;

    // Units of a row or an extra that pass.
    qint64 chosen(const QString& id) const;
    bool canLess(const OrderLine& line) const;
    bool canMore(const OrderLine& line) const;
    void less(const OrderLine& line);
    void more(const OrderLine& line);
    void all(const OrderLine& line) { m_counts.set(line.id, line.quantity); }
    void everything();

    // Cents of the chosen units, each line's discount going with its units.
    qint64 amount() const;
    QString confirmLabel() const;
    // Units of a line priced 0 may be passed too.
    bool confirmEnabled() const;
    // Only the lines with units chosen, the extras that follow included.
    UnitsByLine result() const;

private:
    const OrderLine* dishOf(const OrderLine& extra) const;
    // An asked extra is counted only while part of its dish passes.
    bool dishPartly(const OrderLine& extra) const;

    MoveUnitsRequest m_request;
    QList<OrderLine> m_lines;
    QHash<QString, QList<OrderLine>> m_extras;
    LineCounts m_counts;
};

} // namespace norvan
