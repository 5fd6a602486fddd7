#pragma once

#include "domain/json.h"
#include "domain/removal_scope.h"
#include "domain/row.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// One line of an account. The owning account and the product are not carried.
struct OrderLine {
    QString id;
    QString name;
    QString destination;
    QString note;
    qint64 quantity = 1;  // above 0 in the database
    qint64 sent = 0;      // units already sent to preparation, within 0..quantity
    qint64 unitCents = 0; // VAT included, never negative
    qint64 vat = 0;
    bool voided = false;
    Json details = Json::object();
    qint64 course = 1;   // 0 = served with the drinks
    qint64 seat = 0;     // 0 = no seat
    qint64 discount = 0; // cents off the whole line
    bool extraRound = false;

    static OrderLine fromRow(const Row& row);

    bool negative() const;
    // Signed cents the line adds to its account; 0 once voided.
    qint64 total() const;
    // Cents that leave the account when units of this live line are removed. The discount goes
    // with the units pro rata, truncated, so that removing every unit gives back exactly total().
    // Throws std::invalid_argument for a line without units.
    qint64 removedTotal(qint64 units) const;
    // The units a removal of the given scope may touch.
    qint64 removableUnits(RemovalScope scope) const;
    QStringList allergens() const;
    QString optionsText() const; // chosen option names joined by ", "
    QStringList destinations() const;
    bool servedLocally() const;
    // Units sent to a kitchen or bar printer; lines served at the bar never went there.
    qint64 kitchenSent() const { return servedLocally() ? 0 : sent; }
    // Modifier lines belong to another line and are not counted as items.
    bool isModifier() const;
    // The line this modifier belongs to; none for a line of its own.
    std::optional<QString> modifierOf() const;

    // Details the store writes on a line, each with the value its absence means.
    qint64 discountDetail() const; // cents of the line discount given as a discount
    qint64 invitation() const;     // cents of the line discount given as an invitation
    qint64 round() const;          // the send that took the line; 0 before any
    std::optional<QString> productId() const;
    QString family() const;
    // A line served at the bar: when and by whom it was asked for, and whether its round was
    // already stamped.
    std::optional<QString> localOrderedAt() const;
    std::optional<QString> localOrderedBy() const;
    bool roundStamped() const;

    bool operator==(const OrderLine&) const = default;
};

} // namespace norvan
