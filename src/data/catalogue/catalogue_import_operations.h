#pragma once

#include "domain/catalogue_import_plan.h"
#include "domain/catalogue_import_result.h"
#include "domain/row.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// Existing products by trimmed code and by folded name; active rows win over archived ones.
struct ImportMaps {
    QHash<QString, Row> codes;
    QHash<QString, Row> names;
};

// Links an import plan to the catalogue and applies it after a verified copy of the database, in
// one transaction journaled under its operation id.
class CatalogueImportOperations {
public:
    explicit CatalogueImportOperations(PosStore& store) : m_store(store) {}

    // Sets existingId and archived of every family and product of the plan; a family matched to
    // an active one takes its destination. No permission.
    void matchImportPlan(CatalogueImportPlan& plan);

    // Needs editCatalogue. The caller's plan must outlive the task: it is hashed again after the
    // copy and refused if it changed meanwhile. The reviewer and the reviewed digest are checked
    // when given.
    QCoro::Task<CatalogueImportResult>
    applyCatalogueImport(const CatalogueImportPlan& plan, QString operationId,
                         std::optional<QString> reviewedBy = std::nullopt,
                         std::optional<QString> reviewedDigest = std::nullopt);

    // The verified copy taken before an import, made on a worker with its own connection; none
    // for a database in memory.
    QCoro::Task<std::optional<QString>> backupBeforeImport();

    static QList<Row> withoutInternal(const QList<Row>& rows);
    static ImportMaps importMaps(const QList<Row>& products);
    static std::optional<Row> matchImport(const ImportProductPlan& product, const ImportMaps& maps,
                                          const std::function<bool(const Row&)>& nameAllowed);
    static std::optional<Row> preferActive(const QList<Row>& matching);

private:
    PosStore& m_store;
};

} // namespace norvan
