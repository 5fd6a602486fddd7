#pragma once

#include "domain/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace norvan {

class PosStore;

// One product record of the terminal's own catalogue file, as checked by its preview.
struct CatalogueCsvRecord {
    QString id;
    QString name;
    QString family;
    qint64 vat = 0;
    QString code;
    Json prices = Json::object();
    Json details = Json::object();
    qint64 position = 0;

    bool operator==(const CatalogueCsvRecord&) const = default;
};

// What a file's records are checked against.
struct CatalogueCsvState {
    QSet<QString> activeFamilies;
    // Code of an active product to its id.
    QHash<QString, QString> activeCodes;
    QSet<QString> archivedProducts;
};

// The reads and the one transaction behind the terminal's own catalogue file.
class CatalogueCsvOperations {
public:
    explicit CatalogueCsvOperations(PosStore& store) : m_store(store) {}

    // One record per active product in the store's order: id, name, family, VAT, code, prices as
    // the tariff rules give them, details, position. No permission.
    QList<QStringList> exportRecords();
    CatalogueCsvState state();
    // Writes every record (update by id, else insert) in one transaction, checks their recipes
    // against what was written and returns the number of records. Needs editCatalogue.
    int importRecords(const QList<CatalogueCsvRecord>& records);

private:
    PosStore& m_store;
};

} // namespace norvan
