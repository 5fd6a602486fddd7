#pragma once

#include "data/store/tariff_rules.h"
#include "domain/catalogue_import_result.h"
#include "domain/family.h"
#include "domain/json.h"
#include "services/import/catalogue_importer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace norvan {

class ImportPreviewTable;
class PosStore;
class Prompts;

// One item of a choice list: what it shows and the value it stands for (none: the list's default).
struct ImportChoiceItem {
    QString label;
    std::optional<QString> value;
    bool operator==(const ImportChoiceItem&) const = default;
};

// The catalogue import page without widgets: the chosen files and their tables, the options and
// family choices the user made, the reviewed plan and the applied import. Nothing is stored until
// the import runs; the state dies with the page.
//
// A family choice reads "id:" and an active family's id, or "new:" and a family name; the lists
// offer "__new__" to ask for a new name, which is never stored.
class ImportPageModel : public QObject {
    Q_OBJECT

public:
    // A larger file is refused before its bytes are read.
    static constexpr qint64 kMaxFileBytes = 31'457'280;
    static constexpr int kPreviewProducts = 300;
    static constexpr int kListedSkips = 300;
    static inline const QString askNewFamily = QStringLiteral("__new__");

    ImportPageModel(PosStore& store, Prompts& prompts, QObject* parent = nullptr);
    ~ImportPageModel() override;

    const ImportFiles& files() const { return m_files; }
    const std::optional<CatalogueImporter>& importer() const { return m_importer; }
    const std::optional<ImportOptions>& options() const { return m_options; }
    const std::optional<ImportBuild>& preview() const { return m_preview; }
    const std::optional<CatalogueImportResult>& result() const { return m_result; }
    const QList<Json>& tariffs() const { return m_tariffs; }
    const QList<Json>& destinations() const { return m_destinations; }
    const QList<Family>& activeFamilies() const { return m_activeFamilies; }
    const std::optional<QString>& familyForAll() const { return m_familyForAll; }
    // By source line, in the order they were made.
    const QList<std::pair<int, QString>>& familyChoices() const { return m_familyChoices; }
    const std::optional<QString>& pageMessage() const { return m_pageMessage; }
    const std::optional<QString>& configError() const { return m_configError; }
    bool busy() const { return m_busy; }
    bool confirming() const { return m_confirming; }
    bool loadingConfig() const { return m_loadingConfig; }
    const QString& operationId() const { return m_operationId; }
    quint64 generation() const { return m_generation; }
    // The first products of the plan and their variants, as the review table shows them.
    ImportPreviewTable& previewTable() { return *m_table; }

    // The leave guard: files chosen and nothing applied; leaving refused while reading, confirming
    // or importing.
    bool unsaved() const { return !m_files.isEmpty() && !m_result; }
    bool saving() const { return m_busy || m_confirming; }

    QCoro::Task<void> loadConfig();
    QCoro::Task<void> pickFiles();
    // "Quitar todos".
    QCoro::Task<void> removeFiles();
    QCoro::Task<void> reparse();

    // Indexes into the importer's tables of those that hold products, and the one in use.
    QList<qsizetype> productTableIndexes() const;
    std::optional<qsizetype> productTableInUse() const;
    QCoro::Task<void> chooseProductTable(qsizetype index);

    // --- Review -----------------------------------------------------------------------------
    QCoro::Task<void> rebuild();
    // Sets one or more options of section 2 and rebuilds.
    QCoro::Task<void> changeOptions(std::function<void(ImportOptions&)> change);
    // A price column for a tariff (none: barra's price; ignored for barra itself).
    QCoro::Task<void> chooseTariffColumn(QString tariffId, std::optional<QString> column);
    QList<ImportChoiceItem> tariffColumnItems(const QString& tariffId) const;
    std::optional<QString> tariffColumn(const QString& tariffId) const;

    void applyFamilyChoices(CatalogueImportPlan& plan) const;
    QCoro::Task<std::optional<QString>> resolveFamilyChoice(std::optional<QString> value);
    QCoro::Task<void> chooseFamilyForAll(std::optional<QString> value);
    QCoro::Task<void> chooseProductFamily(int line, QString value);
    // The family of the product on that line of the file, picked from the list of big rows.
    QCoro::Task<void> pickProductFamily(int line);
    Prompts& prompts() const { return m_prompts; }
    QList<ImportChoiceItem> familyForAllItems() const;
    QList<ImportChoiceItem> familyItems(const CatalogueImportPlan& plan) const;
    QString familyValue(const CatalogueImportPlan& plan, const ImportProductPlan& product) const;
    QString familyLabel(const QString& choice) const;
    // The planned family's destination, remembered for later plans while it stays new.
    void chooseDestination(const QString& familyKey, const QString& destination);
    QString destinationName(const QString& id) const;

    QString shownImportPrice(const ImportPrices& prices, const QString& tariffId, bool variant = false) const;
    // The tariffs whose price a rule gives, with the notice the preview shows for each.
    QList<std::pair<QString, QString>> ruleNotices() const;
    int newProducts() const;
    int existingProducts() const;
    QString summaryLine() const;
    // The archived matches that block the import, or empty.
    QString archivedNotice() const;
    QString familiesHint() const;

    // --- Run --------------------------------------------------------------------------------
    QString runLabel() const;
    // The applied import's summary, with the rows of the file that the reviewed preview left out.
    QString resultSummary() const;
    bool runEnabled() const;
    QCoro::Task<void> runImport();

Q_SIGNALS:
    void changed();

private:
    QString tariffName(const QString& id) const;
    QString sourceText() const;
    bool hasArchived() const;
    void assignFamily(CatalogueImportPlan& plan, const QList<qsizetype>& products,
                      const QString& choice) const;
    void storeFile(const QString& name, QByteArray bytes);
    void setMessage(const QString& text);

    PosStore& m_store;
    Prompts& m_prompts;
    ImportFiles m_files;
    std::optional<CatalogueImporter> m_importer;
    std::optional<qsizetype> m_chosenTable;
    std::optional<ImportOptions> m_options;
    std::optional<ImportBuild> m_preview;
    std::optional<CatalogueImportResult> m_result;
    qsizetype m_resultSkipped = 0;
    QList<Json> m_tariffs;
    TariffRuleMap m_rules;
    QList<Json> m_destinations;
    QList<std::pair<QString, QString>> m_destinationChoices;
    QList<Family> m_activeFamilies;
    std::optional<QString> m_familyForAll;
    QList<std::pair<int, QString>> m_familyChoices;
    std::optional<QString> m_pageMessage;
    bool m_busy = false;
    bool m_confirming = false;
    bool m_loadingConfig = true;
    QString m_operationId;
    std::optional<QString> m_configError;
    quint64 m_generation = 0;
    // Re-reads only: an option changed while files are read must not drop the read.
    quint64 m_reads = 0;
    // Counts the previews set, so a run can tell its reviewed build from a later one.
    quint64 m_previewSerial = 0;
    ImportPreviewTable* m_table;
};

} // namespace norvan
