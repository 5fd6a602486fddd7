#pragma once

#include "domain/catalogue_import_plan.h"
#include "domain/catalogue_import_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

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

private:
    PosStore& m_store;
};

} // namespace norvan
