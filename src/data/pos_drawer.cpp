/*
 * Totals the drawer openings of a set of shifts, adding reservations in serviceOperations that
 * never got a drawerEvents row.
 */
#include "data/pos_drawer.h"

#include "data/sql.h"

namespace norvan {

Json drawerSummary(SQLite::Database& transaction, const QStringList& shiftIds) {
    Json shifts = Json::array();
    for (const QString& id : shiftIds)
        shifts.push_back(id);
    // The ids travel as one JSON array in a single parameter, so the SQL is the same for any
    // number of shifts. No ids gives "[]", which matches nothing and yields zeros.
    const QString shiftSet = compactJson(shifts);

    // An aggregate without GROUP BY returns one row even with no events, so counts can be
    // dereferenced below. Results are matched by prefix, so text after the word does not matter.
    const auto counts = sql::row(transaction,
                                 "SELECT COALESCE(SUM(kind = 'noSale'), 0) AS noSale, "
                                 "COALESCE(SUM(substr(result, 1, 4) = 'sent'), 0) AS pulses, "
                                 "COALESCE(SUM(substr(result, 1, 6) = 'failed'), 0) AS failed, "
                                 "COALESCE(SUM(substr(result, 1, 9) = 'uncertain'), 0) AS uncertain "
                                 "FROM drawerEvents WHERE shiftId IN (SELECT value FROM json_each(?))",
                                 shiftSet);
    // The journal ids of reservations sort together, so the range stays on the primary key.
    const qint64 unrecorded =
        sql::integer(transaction,
                     "SELECT COUNT(*) FROM serviceOperations s "
                     "WHERE s.id >= 'drawer:' AND s.id < 'drawer;' "
                     "AND (CASE WHEN json_valid(s.payload) THEN json_extract(s.payload, '$.shiftId') END) "
                     "IN (SELECT value FROM json_each(?)) "
                     "AND NOT EXISTS (SELECT 1 FROM drawerEvents e WHERE e.operationId = substr(s.id, 8))",
                     shiftSet)
            .value_or(0);

    // An unrecorded reservation counts both as a no-sale opening and as uncertain. It is matched
    // on the id after "drawer:", seven characters, hence substr from 8.
    return Json{{"drawerNoSale", rowInteger(*counts, "noSale") + unrecorded},
                {"drawerPulses", rowInteger(*counts, "pulses")},
                {"drawerFailed", rowInteger(*counts, "failed")},
                {"drawerUncertain", rowInteger(*counts, "uncertain") + unrecorded}};
}

} // namespace norvan
