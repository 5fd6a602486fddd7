#pragma once

#include <QString>

namespace norvan {

// The first key above every key that begins with the (non-empty) prefix. Prefix reads are the key
// range [prefix, keyRangeEnd(prefix)), which the primary key serves, never LIKE, which folds case
// and reads "_" as a wildcard.
inline QString keyRangeEnd(const QString& prefix) {
    QString end = prefix;
    end.back() = QChar(end.back().unicode() + 1);
    return end;
}

} // namespace norvan
