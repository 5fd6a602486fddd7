#pragma once

#include "domain/json.h"
#include "domain/staff_role.h"

#include <QString>
#include <optional>

namespace norvan {

// Spanish labels of stored ids. An id without a label is shown as it is.
QString paymentMethodLabel(const QString& method);
QString cashKindLabel(const QString& kind);
// "Propietario", "Encargado", "Camarero".
QString staffRoleLabel(StaffRole role);

// "1 artículo", "0 artículos".
QString itemCountLabel(qint64 count);

// The caption over the lines of one order round, from the details of one of its lines:
// "3ª ronda · hora de registro · 21:04:09 · Pilar". ongoingNumber is the number a round still being
// taken would get. Empty when there is nothing worth saying.
QString orderRoundCaption(const Json& round, std::optional<qint64> ongoingNumber = std::nullopt);

// The ARGB colour of an entry of the tariff list (a null Json for none): its own colour when set,
// else the built-in tariff's, else a neutral purple.
qint64 tariffColor(const Json& entry);

} // namespace norvan
