#pragma once

#include <QString>
#include <array>
#include <optional>

namespace norvan {

// The three built-in tariffs. A tariff id elsewhere is one of these names or the id of a tariff
// configuration.
enum class Tariff { barra, salon, terraza };

inline constexpr std::array<Tariff, 3> kTariffs{Tariff::barra, Tariff::salon, Tariff::terraza};

// The bare name that data stores ("barra").
QString tariffName(Tariff tariff);
std::optional<Tariff> findTariff(const QString& name);
// Throws std::invalid_argument for any other name: a stored value outside the table is a broken row.
Tariff tariffFromName(const QString& name);
// "Tariff.barra", for diagnostics only.
QString debugText(Tariff tariff);

} // namespace norvan
