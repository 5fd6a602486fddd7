/*
 * Builds the JSON a handheld receives for accounts and products, and keeps finished texts so that
 * repeated reads cost little. A product is projected in two stages: priced makes everything that
 * does not depend on availability, and setAvailability then writes the availability over it. The
 * cache stores the result of the first stage together with the final text, so a change of
 * availability needs no new prices. Accounts are kept by id and rebuilt when the order differs
 * from the kept one. onlyChanged works on the answer itself and removes parts whose digest the
 * handheld already sent.
 */
#include "services/handheld/handheld_projection.h"

#include "domain/json_fields.h"
#include "domain/pda_order_revision.h"
#include "domain/pos_exception.h"

#include <QCryptographicHash>
#include <algorithm>

namespace norvan {

namespace {

Json textList(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// Every tariff in the list gets a member. A null stands for a price the handheld cannot use,
// either because the callback refused it or because the product counts as unpriced at that amount,
// so one bad tariff does not spoil the whole product.
Json pricesOf(const Product& product, const QStringList& tariffIds, const std::optional<QString>& format,
              const HandheldProjection::PriceOf& price) {
    Json prices = Json::object();
    for (const QString& tariff : tariffIds) {
        try {
            // A price left at 0 by oversight is asked at the terminal, which a handheld cannot do.
            const qint64 cents = price(product, tariff, format);
            prices[tariff.toStdString()] = product.unpricedAt(tariff, cents) ? Json(nullptr) : Json(cents);
        } catch (const PosException&) {
            prices[tariff.toStdString()] = nullptr;
        }
    }
    return prices;
}

} // namespace

Json HandheldProjection::line(const OrderLine& line) {
    const auto product = line.productId();
    const auto modifierOf = line.details.find("modifierOf");
    // Members are set one by one: a braced list would copy every nested value once more.
    Json out = Json::object();
    out["id"] = line.id.toStdString();
    out["product"] = product ? Json(product->toStdString()) : Json();
    out["kitchenSent"] = line.kitchenSent();
    out["servedLocally"] = line.servedLocally();
    // Given only when the stored value is a string; anything else, or nothing, becomes null.
    out["modifierOf"] = modifierOf != line.details.end() && modifierOf->is_string() ? *modifierOf : Json();
    out["name"] = line.name.toStdString();
    out["quantity"] = line.quantity;
    out["sent"] = line.sent;
    out["unitCents"] = line.unitCents;
    out["total"] = line.total();
    out["note"] = line.note.toStdString();
    out["options"] = line.optionsText().toStdString();
    out["allergens"] = textList(line.allergens());
    out["course"] = line.course;
    return out;
}

Json HandheldProjection::account(const TabOrder& order) {
    QStringList tables;
    // The account's own table comes first and the others follow without repeats: with tableId "t2"
    // and tables "t1" and "t2", the list is "t2", "t1".
    if (order.tableId)
        tables.append(*order.tableId);
    for (const QString& table : order.tables)
        if (!tables.contains(table))
            tables.append(table);
    Json lines = Json::array();
    // Voided lines stay in the order but are not shown. The total comes from the order and is not
    // added up from the lines sent.
    for (const OrderLine& orderLine : order.lines)
        if (!orderLine.voided)
            lines.push_back(line(orderLine));
    const qint64 total = order.total();
    Json out = Json::object();
    out["id"] = order.id.toStdString();
    out["revision"] = pdaOrderRevision(order).toStdString();
    out["label"] = order.label.toStdString();
    out["tables"] = textList(tables);
    out["tariff"] = order.effectiveTariff().toStdString();
    out["guests"] = order.guests;
    out["total"] = total;
    // With a total of 4500 and 2000 paid, 2500 is pending.
    out["pending"] = total - order.paid;
    out["paid"] = order.paid;
    out["partAmount"] = order.partAmount ? Json(*order.partAmount) : Json();
    out["partLabel"] = order.partLabel.toStdString();
    out["notes"] = textList(order.notes);
    out["allergy"] = order.allergy.toStdString();
    out["lines"] = std::move(lines);
    return out;
}

Json HandheldProjection::product(const Product& product, const QStringList& tariffIds,
                                 const AvailabilityMap& availability, const PriceOf& price) {
    Json out = priced(product, tariffIds, price);
    setAvailability(out, product, availability);
    return out;
}

Json HandheldProjection::priced(const Product& product, const QStringList& tariffIds, const PriceOf& price) {
    // Availability members take their places here, so that setting them later keeps the order.
    Json formats = Json::array();
    // Taken by value because members are added to it and it is then moved into the list.
    for (Json format : product.formats()) {
        const QString id = toQString(format.value("id", std::string()));
        format["soldOut"] = product.soldOut;
        format["prices"] = pricesOf(product, tariffIds, id, price);
        formats.push_back(std::move(format));
    }
    Json out = Json::object();
    out["id"] = product.id.toStdString();
    out["name"] = product.name.toStdString();
    out["code"] = product.code.toStdString();
    out["family"] = product.family.toStdString();
    out["soldOut"] = product.soldOut;
    out["availability"] = Json();
    out["askPrice"] = product.askPrice();
    out["allergens"] = textList(product.allergens());
    out["groups"] = textList(product.groups());
    out["prices"] = pricesOf(product, tariffIds, std::nullopt, price);
    out["formats"] = std::move(formats);
    return out;
}

void HandheldProjection::setAvailability(Json& projected, const Product& product,
                                         const AvailabilityMap& availability) {
    // Without an entry the values written by priced stand, so the function must be given a
    // projection fresh from priced and not one that already carries an older entry.
    const auto entry = availability.constFind(product.id);
    if (entry == availability.cend())
        return;
    projected["soldOut"] = entry->soldOut;
    projected["availability"] = entry->toJson();
    if (entry->formats.isEmpty())
        return;
    // A format without an entry of its own keeps the soldOut that priced took from the product,
    // even when the product's entry says otherwise.
    for (Json& format : projected["formats"]) {
        const auto own = entry->formats.constFind(toQString(format.value("id", std::string())));
        if (own != entry->formats.cend())
            format["soldOut"] = own->soldOut;
    }
}

Json HandheldProjection::availability(const AvailabilityMap& availability) {
    QStringList ids = availability.keys();
    std::sort(ids.begin(), ids.end());
    Json entries = Json::object();
    for (const QString& id : ids)
        entries[id.toStdString()] = availability.value(id).toJson();
    return entries;
}

Json HandheldProjection::personal(const PersonalLists& lists) {
    return Json{{"favorites", textList(lists.favorites)}, {"recent", textList(lists.recent)}};
}

// Two values match only when their compact texts are the same byte for byte.
QString HandheldProjection::digest(const Json& value) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(value.dump()), QCryptographicHash::Sha256)
            .toHex());
}

Json HandheldProjection::onlyChanged(Json result, const Json& have, std::initializer_list<const char*> keys) {
    // Without a list of digests to compare with, the result goes back whole and gets neither
    // hashes nor same.
    if (!have.is_object())
        return result;
    Json hashes = Json::object();
    Json same = Json::array();
    for (const char* key : keys) {
        const auto found = result.find(key);
        // A key missing from the result is skipped, so it appears in neither hashes nor same.
        if (found == result.end())
            continue;
        // The digest is taken before the erase, which makes found invalid. If the result holds "a"
        // and "b" and the handheld sends the right digest for "a", it gets "b" back, digests of
        // both, and "a" named in same.
        const std::string hash = digest(*found).toStdString();
        hashes[key] = hash;
        const auto held = have.find(key);
        if (held != have.end() && held->is_string() && held->get<std::string>() == hash) {
            result.erase(key);
            same.push_back(key);
        }
    }
    result["hashes"] = std::move(hashes);
    result["same"] = std::move(same);
    return result;
}

std::string HandheldProjectionCache::products(const QList<Product>& products, qint64 catalogueRevision,
                                              const QStringList& tariffIds, const TariffRuleMap& rules,
                                              const AvailabilityMap& availability,
                                              const HandheldProjection::PriceOf& price) {
    // Kept prices were worked out under these three inputs, so a change in one of them drops every
    // kept product.
    if (catalogueRevision != m_catalogueRevision || tariffIds != m_tariffIds || rules != m_rules) {
        m_products.clear();
        m_catalogueRevision = catalogueRevision;
        m_tariffIds = tariffIds;
        m_rules = rules;
    }
    // The order is mostly the last one; only when it moved are the kept ones found by id.
    QHash<QString, qsizetype> keptAt;
    // Entries move from m_products into this list in the order of the new call. Products no longer
    // asked for stay behind and are dropped when it replaces m_products at the end.
    QList<KeptProduct> next;
    next.reserve(products.size());
    std::string out = "[";
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Product& product = products[i];
        if (i > 0)
            out += ',';
        // Happy hours price by the clock: such a product is priced on every call.
        const Json* slots = jsonField(product.details, "happyHours");
        // Such a product is not put in next, so the kept list can be shorter than the product
        // list. With A, a happy-hour H and then B, the kept list is A, B: on the next call B is
        // third but was kept second, and is found by id.
        if (slots && slots->is_array() && !slots->empty()) {
            out += HandheldProjection::product(product, tariffIds, availability, price).dump();
            continue;
        }
        KeptProduct* kept = nullptr;
        // The cheap check: the same place still holds the same product. It fails after a reorder
        // and after a happy-hour product, and then the index by id is used.
        if (i < m_products.size() && m_products[i].id == product.id) {
            kept = &m_products[i];
        } else {
            if (keptAt.isEmpty())
                for (qsizetype at = 0; at < m_products.size(); ++at)
                    keptAt.insert(m_products[at].id, at); // ids already taken are empty and never asked
            const auto at = keptAt.constFind(product.id);
            if (at != keptAt.cend())
                kept = &m_products[*at];
        }
        // The kept entry is emptied by this move. From here on, kept only tells whether there was
        // one and must not be read through.
        KeptProduct entry = kept ? std::move(*kept) : KeptProduct{};
        if (!kept) {
            entry.id = product.id;
            entry.priced = HandheldProjection::priced(product, tariffIds, price);
        }
        const auto found = availability.constFind(product.id);
        // The text can be reused when the product had no entry and still has none, or when both
        // entries are equal. A new product has no text yet, so it always goes through the branch
        // below.
        const bool sameAvailability =
            kept && (found == availability.cend() ? !entry.availability : entry.availability == *found);
        if (!sameAvailability) {
            // Works on a copy so that entry.priced stays free of availability. When a sold-out
            // entry later disappears, the text is built from priced again and the product's own
            // values return.
            Json projected = entry.priced;
            HandheldProjection::setAvailability(projected, product, availability);
            entry.text = projected.dump();
            entry.availability = found == availability.cend() ? std::nullopt : std::optional(*found);
        }
        out += entry.text;
        next.append(std::move(entry));
    }
    out += ']';
    m_products = std::move(next);
    return out;
}

// The reference points into m_accounts, so it must be used or copied before the next call to
// account or keepOnly, which may move or remove the entry.
const std::string& HandheldProjectionCache::account(const TabOrder& order) {
    auto kept = m_accounts.find(order.id);
    // The whole order is compared, so a change in it that equality sees leads to a new text, while
    // an unchanged account costs no projection and no dump.
    if (kept == m_accounts.end() || kept->order != order)
        kept = m_accounts.insert(order.id, {order, HandheldProjection::account(order).dump()});
    return kept->text;
}

void HandheldProjectionCache::sortProducts(QList<Product>& products, qint64 catalogueRevision,
                                           const QString& mode, const QHash<QString, qint64>& popularity,
                                           const std::function<void(QList<Product>&)>& sort) {
    // The same revision reads the same products in the same order.
    if (catalogueRevision == m_sortRevision && mode == m_sortMode && popularity == m_sortPopularity &&
        products.size() == m_sortedFrom.size()) {
        QList<Product> sorted;
        sorted.reserve(products.size());
        // If the list was read as A, B, C and sorted to C, A, B, the kept places are 2, 0, 1, and
        // the next list is put in order by taking those places in turn. Each place is used once,
        // which is why moving the products out is possible.
        for (const qsizetype from : std::as_const(m_sortedFrom))
            sorted.append(std::move(products[from]));
        products = std::move(sorted);
        return;
    }
    // The places are noted before sort changes the list. Ids must be unique, and sort may only
    // reorder: two products with one id would share a place, and an unknown id would be given
    // place 0.
    QHash<QString, qsizetype> readAt;
    readAt.reserve(products.size());
    for (qsizetype i = 0; i < products.size(); ++i)
        readAt.insert(products[i].id, i);
    sort(products);
    m_sortedFrom.clear();
    m_sortedFrom.reserve(products.size());
    for (const Product& product : std::as_const(products))
        m_sortedFrom.append(readAt.value(product.id));
    m_sortRevision = catalogueRevision;
    m_sortMode = mode;
    m_sortPopularity = popularity;
}

void HandheldProjectionCache::keepOnly(const QList<TabOrder>& orders) {
    // Counted first: while no account closed, no set of ids is built.
    if (m_accounts.size() <= orders.size())
        return;
    QSet<QString> ids;
    for (const TabOrder& order : orders)
        ids.insert(order.id);
    m_accounts.removeIf([&ids](const auto& kept) { return !ids.contains(kept.key()); });
}

} // namespace norvan
