#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>

namespace norvan {

class PosStore;

// Retiring a tariff that is no longer used, and bringing it back, without losing its history or
// the prices stored for it.
class TariffManagement {
public:
    explicit TariffManagement(PosStore& store) : m_store(store) {}

    // Moves the active zones and tables on the tariff to the replacement and keeps the tariff's
    // row, inactive. Refused while an open account is on it or another tariff derives from it.
    void retireTariff(const QString& id, const QString& replacement, const QString& operationId);
    // Zones and tables moved at retirement stay where they went.
    void restoreTariff(const QString& id);
    // By name, each as `id`, `name` and the keys of its data.
    QList<Json> retiredTariffs();

private:
    PosStore& m_store;
};

} // namespace norvan
