#include "domain/catalogue_import_plan.h"

#include "domain/pos_exception.h"
#include "domain/search_key.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>

namespace norvan {

Json CatalogueImportPlan::toJson() const {
    Json familyList = Json::array();
    for (const ImportFamilyPlan& family : families)
        familyList.push_back(family.toJson());
    Json productList = Json::array();
    for (const ImportProductPlan& product : products)
        productList.push_back(product.toJson());
    return Json{{"source", source}, {"update", update}, {"families", familyList}, {"products", productList}};
}

QString importDigest(const CatalogueImportPlan& plan) {
    // Odd text (a lone surrogate) must not stop the hash.
    const std::string dumped = plan.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    const QByteArray text = QByteArray::fromStdString(dumped);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

void CatalogueImportPlan::assignFamily(const QList<qsizetype>& productIndexes, const QString& destination,
                                       const QString& name, const std::optional<QString>& existingId) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || codePointCount(trimmed) > 60)
        throw PosException(QStringLiteral("El nombre de la familia no es válido."));
    const QString key = searchKey(trimmed);
    auto family = std::find_if(families.begin(), families.end(),
                               [&](const ImportFamilyPlan& f) { return f.key == key; });
    if (family == families.end()) {
        families.append(ImportFamilyPlan{key, trimmed, destination, std::nullopt, false});
        family = families.end() - 1;
    }
    if (existingId) {
        family->existingId = existingId;
        family->destination = destination;
    }
    for (const qsizetype index : productIndexes)
        if (index >= 0 && index < products.size())
            products[index].family = key;
    QSet<QString> used;
    for (const ImportProductPlan& product : products)
        used.insert(product.family);
    families.removeIf([&](const ImportFamilyPlan& f) { return !used.contains(f.key); });
}

qsizetype codePointCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

QString firstCodePoints(const QString& text, qsizetype count) {
    qsizetype i = 0;
    for (qsizetype taken = 0; i < text.size() && taken < count; ++i, ++taken)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return text.left(i);
}

} // namespace norvan
