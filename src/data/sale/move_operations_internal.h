#pragma once

#include "data/sale/split_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/json.h"
#include "domain/order_line.h"
#include "domain/tab_order.h"

#include <QHash>

namespace norvan {

class PosStore;

// Units of a live line on their way to another account.
struct LinePortion {
    OrderLine line;
    qint64 units = 0;
};

// What moves and splits share inside the caller's transaction: for the data layer alone.
class MoveOperationsInternal {
public:
    // Each line once, each with at least one unit.
    static bool wellFormed(const UnitSelection& selection);
    // The selection as requests and splits store it: line id to units, keys in ascending order.
    static Json selectionJson(const UnitSelection& selection);
    // The selected live lines of the account as stored now; `unavailable` is said for a line that
    // is not there or has fewer units than asked.
    static QList<LinePortion> portions(SQLite::Database& transaction, const QString& orderId,
                                       const UnitSelection& selection, const QString& unavailable);
    // The selection with the extras that follow each chosen dish in proportion added; one named
    // at another share is refused.
    static UnitSelection withExtras(const TabOrder& source, const UnitSelection& selection);
    // Cents the portions take off their account: their units less their share of the discount.
    static qint64 amount(const QList<LinePortion>& portions);
    // Divides every line, in order, moving its units to the target as a line of its own. An extra
    // names only a live line of its own account afterwards: one moved with its parent names the
    // parent's new line, one parted from its parent loses the key.
    // Returns each divided line's new line on the target, by the line's id.
    static QHash<QString, QString> divideLines(SQLite::Database& transaction, const QString& sourceId,
                                               const QList<LinePortion>& portions, const QString& targetId);
    // The kitchen's paper after the units moved (`source` as it stood before, the target's facts
    // already carried): each ticket still to print that carries them becomes a ticket of the
    // account they are on. With `tell`, each destination that already has some of them on paper
    // (sent and printed, or held on a printed ticket's list) gets a notice of where they went, with
    // that account's cautions; it marks those units until it prints.
    static void followPaper(PosStore& store, SQLite::Database& transaction, const TabOrder& source,
                            const QList<LinePortion>& portions, const QHash<QString, QString>& newLines,
                            const QString& targetId, bool tell);
    // Sent units go first; the discount and its two shares go pro rata; the row goes when all
    // its units do. `modifierOf` is the parent the new line names, none to drop the key.
    static void divideLine(SQLite::Database& transaction, const OrderLine& line, qint64 units,
                           const QString& targetId, const QString& newLineId,
                           const std::optional<QString>& modifierOf);
    // What the account says of its guests goes where its units went, before anything is sent from
    // there: the allergy with any unit, joined to the target's; once no live unit is left on the
    // source, its notes and its remaining guests as well. Every path that moves units calls it
    // after dividing them.
    static void carryAccountFacts(SQLite::Database& transaction, const QString& sourceId,
                                  const QString& targetId);
    // One allergy text holding both: the target's parts (" · " apart) first, then those of the
    // arriving one not already among them; a part is compared whole, never as a piece of another.
    static QString joinedAllergy(const QString& kept, const QString& arriving);
};

} // namespace norvan
