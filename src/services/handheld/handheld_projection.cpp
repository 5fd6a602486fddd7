#include "services/handheld/handheld_projection.h"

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

Json pricesOf(const Product& product, const QStringList& tariffIds, const std::optional<QString>& format,
              const HandheldProjection::PriceOf& price) {
    Json prices = Json::object();
    for (const QString& tariff : tariffIds) {
        try {
            prices[tariff.toStdString()] = price(product, tariff, format);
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
    if (order.tableId)
        tables.append(*order.tableId);
    for (const QString& table : order.tables)
        if (!tables.contains(table))
            tables.append(table);
    Json lines = Json::array();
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
    const auto entry = availability.constFind(product.id);
    const bool known = entry != availability.cend();
    Json formats = Json::array();
    for (Json format : product.formats()) {
        const QString id = toQString(format.value("id", std::string()));
        const bool formatKnown = known && entry->formats.contains(id);
        format["soldOut"] = formatKnown ? entry->formats.value(id).soldOut : product.soldOut;
        format["prices"] = pricesOf(product, tariffIds, id, price);
        formats.push_back(std::move(format));
    }
    Json out = Json::object();
    out["id"] = product.id.toStdString();
    out["name"] = product.name.toStdString();
    out["code"] = product.code.toStdString();
    out["family"] = product.family.toStdString();
    out["soldOut"] = known ? entry->soldOut : product.soldOut;
    out["availability"] = known ? entry->toJson() : Json();
    out["askPrice"] = product.askPrice();
    out["allergens"] = textList(product.allergens());
    out["groups"] = textList(product.groups());
    out["prices"] = pricesOf(product, tariffIds, std::nullopt, price);
    out["formats"] = std::move(formats);
    return out;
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

QString HandheldProjection::digest(const Json& value) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(value.dump()), QCryptographicHash::Sha256)
            .toHex());
}

Json HandheldProjection::onlyChanged(Json result, const Json& have, std::initializer_list<const char*> keys) {
    if (!have.is_object())
        return result;
    Json hashes = Json::object();
    Json same = Json::array();
    for (const char* key : keys) {
        const auto found = result.find(key);
        if (found == result.end())
            continue;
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

} // namespace norvan
