#pragma once

#include "data/store/cached_statement.h"
#include "data/store/transaction.h"
#include "domain/json.h"
#include "domain/row.h"

#include <QList>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <optional>
#include <string>

namespace norvan::sql {

// Every value from outside reaches SQLite as a bound parameter; SQL text stays constant.
inline void bindValue(SQLite::Statement& st, int index, const QString& value) {
    st.bind(index, utf8Of(value));
}
// Text already in UTF-8 (a JSON document as dumped) is bound as it is, not converted twice.
inline void bindValue(SQLite::Statement& st, int index, const std::string& value) {
    st.bind(index, value);
}
inline void bindValue(SQLite::Statement& st, int index, const char* value) {
    st.bind(index, value);
}
inline void bindValue(SQLite::Statement& st, int index, qint64 value) {
    st.bind(index, static_cast<int64_t>(value));
}
inline void bindValue(SQLite::Statement& st, int index, int value) {
    st.bind(index, value);
}
inline void bindValue(SQLite::Statement& st, int index, double value) {
    st.bind(index, value);
}
inline void bindValue(SQLite::Statement& st, int index, std::nullptr_t) {
    st.bind(index);
}
template <typename T> void bindValue(SQLite::Statement& st, int index, const std::optional<T>& value) {
    if (value)
        bindValue(st, index, *value);
    else
        st.bind(index);
}

template <typename... Args> void bindAll(SQLite::Statement& st, const Args&... args) {
    int index = 0;
    (bindValue(st, ++index, args), ...);
}

// Each helper takes its statement from the connection's cache (prepared once per connection) and
// leaves it reset however it returns.

// Runs one statement; returns the number of rows it changed.
template <typename... Args> int exec(SQLite::Database& db, const char* text, const Args&... args) {
    CachedStatement st(db, text);
    bindAll(*st, args...);
    return st->exec();
}

Row rowOf(SQLite::Statement& st);

template <typename... Args> QList<Row> rows(SQLite::Database& db, const char* text, const Args&... args) {
    CachedStatement st(db, text);
    bindAll(*st, args...);
    QList<Row> result;
    while (st->executeStep())
        result.append(rowOf(*st));
    return result;
}

template <typename... Args>
std::optional<Row> row(SQLite::Database& db, const char* text, const Args&... args) {
    CachedStatement st(db, text);
    bindAll(*st, args...);
    if (!st->executeStep())
        return std::nullopt;
    return rowOf(*st);
}

// The first column of the first row as text; none when there is no row or it is null.
template <typename... Args>
std::optional<QString> text(SQLite::Database& db, const char* sqlText, const Args&... args) {
    CachedStatement st(db, sqlText);
    bindAll(*st, args...);
    if (!st->executeStep() || st->getColumn(0).isNull())
        return std::nullopt;
    return QString::fromStdString(st->getColumn(0).getString());
}

// The first column of the first row as an integer; none when there is no row or it is null.
template <typename... Args>
std::optional<qint64> integer(SQLite::Database& db, const char* sqlText, const Args&... args) {
    CachedStatement st(db, sqlText);
    bindAll(*st, args...);
    if (!st->executeStep() || st->getColumn(0).isNull())
        return std::nullopt;
    return st->getColumn(0).getInt64();
}

} // namespace norvan::sql
