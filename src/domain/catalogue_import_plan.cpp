#include "domain/catalogue_import_plan.h"

#include <QCryptographicHash>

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
    const QByteArray text = compactJson(plan.toJson()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

} // namespace norvan
