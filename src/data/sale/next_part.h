#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace norvan {

// The next part of an account's equal-parts plan: its amount and its label ("Parte 2/3"), or
// none and an empty label when no plan runs.
struct NextPart {
    std::optional<qint64> amount;
    QString label;
};

NextPart nextPart(SQLite::Database& executor, const QString& orderId);

} // namespace norvan
