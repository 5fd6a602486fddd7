/*
 * Converts between the built-in tariffs and their stored names, with tariffName as the one table
 * both lookups read.
 */
#include "domain/tariff.h"

#include <stdexcept>

namespace norvan {

QString tariffName(Tariff tariff) {
    switch (tariff) {
    case Tariff::barra:
        return QStringLiteral("barra");
    case Tariff::salon:
        return QStringLiteral("salon");
    case Tariff::terraza:
        return QStringLiteral("terraza");
    }
    Q_UNREACHABLE();
}

std::optional<Tariff> findTariff(const QString& name) {
    for (Tariff tariff : kTariffs) {
        if (tariffName(tariff) == name)
            return tariff;
    }
    // None is an ordinary answer here, since a tariff id may also name a configuration;
    // tariffFromName turns the same miss into an exception.
    return std::nullopt;
}

Tariff tariffFromName(const QString& name) {
    if (const auto tariff = findTariff(name))
        return *tariff;
    throw std::invalid_argument("unknown tariff name");
}

QString debugText(Tariff tariff) {
    return QStringLiteral("Tariff.") + tariffName(tariff);
}

} // namespace norvan
