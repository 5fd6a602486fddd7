#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvan {

// An ISO-8601 date-time in local time: with a zone mark it is an instant and is converted, without
// one it is taken as local already. None when the text does not parse.
std::optional<QDateTime> parseLocalDateTime(const QString& text);

// "05/03/2024 09:07" in local time, or "Fecha no disponible". Never fails.
QString formatLocalDateTime(const QString& text);

} // namespace norvan
