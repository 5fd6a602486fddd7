/*
 * Turns the row a statement stands on into values by column name, typed by what SQLite holds in
 * that row, not by the column's declared type.
 */
#include "data/store/sql.h"

namespace norvan::sql {

Row rowOf(SQLite::Statement& st) {
    Row row;
    for (int i = 0; i < st.getColumnCount(); ++i) {
        const SQLite::Column column = st.getColumn(i);
        const QString name = QString::fromUtf8(column.getName());
        // Text and blobs share the last branch, read as UTF-8.
        if (column.isInteger())
            row.insert(name, QVariant::fromValue<qint64>(column.getInt64()));
        else if (column.isFloat())
            row.insert(name, column.getDouble());
        else if (column.isNull())
            row.insert(name, QVariant());
        else
            row.insert(name, QString::fromStdString(column.getString()));
    }
    return row;
}

} // namespace norvan::sql
