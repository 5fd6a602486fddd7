#include "data/store/sql.h"

namespace norvan::sql {

Row rowOf(SQLite::Statement& st) {
    Row row;
    for (int i = 0; i < st.getColumnCount(); ++i) {
        const SQLite::Column column = st.getColumn(i);
        const QString name = QString::fromUtf8(column.getName());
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

Transaction::Transaction(SQLite::Database& db, Kind kind) : m_db(db) {
    switch (kind) {
    case Kind::Deferred:
        m_db.exec("BEGIN DEFERRED");
        break;
    case Kind::Immediate:
        m_db.exec("BEGIN IMMEDIATE");
        break;
    case Kind::Exclusive:
        m_db.exec("BEGIN EXCLUSIVE");
        break;
    }
}

Transaction::~Transaction() {
    if (!m_open)
        return;
    try {
        m_db.exec("ROLLBACK");
    } catch (...) {
        // SQLite may already have rolled back on its own after a hard error.
    }
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    m_open = false;
}

} // namespace norvan::sql
