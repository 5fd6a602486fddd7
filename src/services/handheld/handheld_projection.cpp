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
    return Json{
        {"id", line.id.toStdString()},
        {"product", product ? Json(product->toStdString()) : Json()},
        {"kitchenSent", line.kitchenSent()},
        {"servedLocally", line.servedLocally()},
        {"modifierOf", modifierOf != line.details.end() && modifierOf->is_string() ? *modifierOf : Json()},
        {"name", line.name.toStdString()},
        {"quantity", line.quantity},
        {"sent", line.sent},
        {"unitCents", line.unitCents},
        {"total", line.total()},
        {"note", line.note.toStdString()},
        {"options", line.optionsText().toStdString()},
        {"allergens", textList(line.allergens())},
        {"course", line.course}};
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
    return Json{{"id", order.id.toStdString()},
                {"revision", pdaOrderRevision(order).toStdString()},
                {"label", order.label.toStdString()},
                {"tables", textList(tables)},
                {"tariff", order.effectiveTariff().toStdString()},
                {"guests", order.guests},
                {"total", total},
                {"pending", total - order.paid},
                {"paid", order.paid},
                {"partAmount", order.partAmount ? Json(*order.partAmount) : Json()},
                {"partLabel", order.partLabel.toStdString()},
                {"notes", textList(order.notes)},
                {"allergy", order.allergy.toStdString()},
                {"lines", std::move(lines)}};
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
    return Json{{"id", product.id.toStdString()},
                {"name", product.name.toStdString()},
                {"code", product.code.toStdString()},
                {"family", product.family.toStdString()},
                {"soldOut", known ? entry->soldOut : product.soldOut},
                {"availability", known ? entry->toJson() : Json()},
                {"askPrice", product.askPrice()},
                {"allergens", textList(product.allergens())},
                {"groups", textList(product.groups())},
                {"prices", pricesOf(product, tariffIds, std::nullopt, price)},
                {"formats", std::move(formats)}};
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
