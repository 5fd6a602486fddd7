#pragma once

#include "domain/catalogue_import_plan.h"
#include "services/import/import_table.h"
#include "services/import/import_values.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace norvan {

// The price column of each tariff, in the order the tariffs were given; none means the main price.
using ImportTariffColumns = std::vector<std::pair<QString, std::optional<QString>>>;

// What the user chose on the import screen; every build reads them afresh.
struct ImportOptions {
    ImportTariffColumns tariffColumns;
    int defaultVat = 10;
    bool skipZeroPrices = true;
    bool titleCaseNames = true;
    bool preferShortName = true;
    bool addVat = false;
    bool updateExisting = false;
    bool groupVariants = false;
};

// A source row left out of the plan.
struct ImportSkip {
    int line = 0;
    QString name;
    QString reason;

    bool operator==(const ImportSkip&) const = default;
};

struct ImportBuild {
    CatalogueImportPlan plan;
    QList<ImportSkip> skipped;
    QStringList warnings;
    std::optional<QString> familyTableName;
};

// File name and bytes, in the order the files were chosen.
using ImportFiles = QList<std::pair<QString, QByteArray>>;

// Turns the tables read from another system's export into a catalogue import plan. Never touches
// the database; the plan is a proposal the screen reviews.
class CatalogueImporter {
public:
    explicit CatalogueImporter(QList<ImportTable> tables);

    // A file the readers refuse refuses the whole set.
    static CatalogueImporter fromFiles(const ImportFiles& files);

    const QList<ImportTable>& tables() const { return m_tables; }
    // An index into tables(); it counts only while that table holds products.
    void chooseTable(std::optional<qsizetype> index) { m_chosen = index; }

    QList<ImportTable> productTables() const;
    // The chosen product table, else the one with most rows (the first of equals).
    std::optional<ImportTable> products() const;
    QStringList priceColumns() const;
    std::optional<ImportTable> familyTable() const;
    // Family code to family name.
    QHash<QString, QString> familyNames() const;

    // The tariffs as the screen lists them, "barra" first.
    ImportOptions defaultOptions(const QStringList& tariffIds) const;
    ImportBuild build(const ImportOptions& options, const QString& source = QStringLiteral("Otro TPV")) const;

private:
    QList<ImportTable> m_tables;
    std::optional<qsizetype> m_chosen;
};

// Reads and parses the files on a worker thread, each file's size checked before it is read.
QCoro::Task<CatalogueImporter> readImportFiles(QStringList paths);

} // namespace norvan
