#pragma once

#include "domain/json.h"
#include "domain/order_line.h"
#include "domain/product.h"
#include "domain/tab_order.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// What the sale dialogs are opened with and what they answer. None of them writes: the opener
// hands the answer to the store.

// Units per line id.
using UnitsByLine = QMap<QString, qint64>;
// Chosen option ids per modifier group id, in the order they were tapped.
using OptionsByGroup = QMap<QString, QStringList>;

struct AskPriceRequest {
    QString name;
    qint64 units = 1;
};

struct SplitUnitsRequest {
    TabOrder order;
    QString title;
    QString confirmLabel;
    QString explanation;
};

struct ProductOptionsRequest {
    Product product;
    // The catalogue's active modifier groups by name: `id`, `name`, `min`, `max` and `options`
    // (`id`, `name`, `prices` by tariff id, optional `allergens`).
    QList<Json> modifierGroups;
    QString tariffId; // the account's tariff, for the supplements
};

struct LinkedExtrasRequest {
    OrderLine line;
    qint64 removed = 1;
    QList<OrderLine> extras; // the ones without an even share, in the account's order
};

struct QuickModifiersRequest {
    OrderLine line;
    QList<Json> modifiers;   // `text` and, for a priced one, `cents`
    QList<OrderLine> extras; // live lines of the account that are extras of `line`
};

struct QuickModsResult {
    QString note;
    QList<Json> priced; // as given, in the order chosen
    qint64 units = 1;
    UnitsByLine extraUnits; // every extra: its units that go with the noted units

    bool operator==(const QuickModsResult&) const = default;
};

struct AccountNotesRequest {
    QStringList notes; // the account's, in order
};

struct FreeItemFamily {
    QString id;
    QString name;
};

struct FreeItemRequest {
    std::optional<qint64> price;
    qint64 quantity = 1; // 1..999, clamped by the opener
    bool allowName = true;
    bool canSaveToMenu = false;
    QStringList destinations; // never empty
    QList<FreeItemFamily> families;
};

struct FreeItemInput {
    QString name;
    QString destination;
    qint64 cents = 0; // unit price with VAT
    qint64 vat = 10;
    qint64 quantity = 1;
    std::optional<QString> familyId; // also saved as an article of this family

    bool operator==(const FreeItemInput&) const = default;
};

} // namespace norvan

Q_DECLARE_METATYPE(norvan::QuickModsResult)
Q_DECLARE_METATYPE(norvan::FreeItemInput)
