#pragma once

#include "domain/json.h"
#include "domain/row.h"
#include "domain/tariff.h"

#include <QString>
#include <optional>

namespace norvan {

// A zone of the floor plan.
struct Room {
    QString id;
    QString name;
    Tariff tariff = Tariff::barra;
    QString tariffId; // the zone's own tariff configuration; empty when none

    // The fields copyWith may replace; the id always stays.
    struct Changes {
        std::optional<QString> name = std::nullopt;
        std::optional<QString> tariffId = std::nullopt;
    };

    static Room fromRow(const Row& row);

    QString effectiveTariff() const { return tariffId.isEmpty() ? tariffName(tariff) : tariffId; }
    // A new tariff id also sets the built-in tariff: the one of that name, else barra.
    Room copyWith(const Changes& changes) const;
    Json toLayoutJson() const;

    bool operator==(const Room&) const = default;
};

} // namespace norvan
