#pragma once

#include "domain/json.h"
#include "domain/row.h"
#include "domain/tariff.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// A catalogue article. Whether it is active is not carried: callers select active products themselves.
struct Product {
    QString id;
    QString name;
    QString family;                // family id
    QString destination;           // "barra", "cocina" or a destination configuration id
    qint64 vat = 0;                // percentage
    Json prices = Json::object();  // tariff id to cents
    Json details = Json::object(); // every optional setting of the product
    bool soldOut = false;
    QString code;
    qint64 position = 0;

    static Product fromRow(const Row& row);

    // The readers of details throw std::invalid_argument when a key holds the wrong kind of value.
    qint64 course() const;
    QStringList destinations() const;
    QList<Json> formats() const;
    QStringList groups() const; // modifier group ids
    QStringList allergens() const;
    bool askPrice() const; // the price is typed in at sale time
    bool favorite() const;
    // The tariff is listed under `freePrices`: its price of 0 was saved on purpose.
    bool freeAt(const QString& tariffId) const;
    // A price of 0 at the tariff that nobody chose: the sale asks for the amount instead.
    bool unpricedAt(const QString& tariffId, qint64 cents) const {
        return cents == 0 && !askPrice() && !freeAt(tariffId);
    }
    // Throws std::invalid_argument when the product has no integer price for the tariff.
    qint64 price(Tariff tariff) const;

    bool operator==(const Product&) const = default;
};

} // namespace norvan
