/*
 * Takes the user's catalogue files from picker to store: the bytes are read and parsed on worker
 * threads, built into a previewed plan, and applied once the user confirms. Control runs one way:
 * pickFiles() or removeFiles() leads to reparse(), which makes the importer and default options,
 * and then to rebuild(), which makes the preview. Choices of column, table or family are kept as
 * members and lead back to rebuild(), while a destination choice edits the preview in place.
 * Coroutines hold a QPointer to the model and check it after suspending, before touching members
 * again. The tariffs, rules and families from loadConfig() must be in place before files can be
 * picked.
 */
#include "presentation/catalogue/import_page_model.h"

#include "data/catalogue/catalogue_import_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/store/pos_store.h"
#include "domain/catalogue_import_plan.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "domain/tariff_order.h"
#include "domain/tariff_rule.h"
#include "presentation/catalogue/import_preview_table.h"
#include "presentation/prompts.h"
#include "presentation/prompts/choice_picker.h"
#include "services/import/import_fields.h"
#include "services/import/import_read_error.h"
#include "services/import/import_values.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <numeric>
#include <variant>

namespace norvan {
namespace {

// The id of the tariff that must keep a price column of its own: chooseTariffColumn() refuses to
// clear it, and tariffColumnItems() gives the other tariffs an "Igual que" entry in its place.
const QString kBarra = QStringLiteral("barra");

// Inactive families are dropped here, so they are neither offered in the choices nor matched when
// the user types a new family's name.
QList<Family> activeFamiliesOf(CatalogueOperations catalogue) {
    QList<Family> families = catalogue.families();
    families.removeIf([](const Family& family) { return !family.active; });
    return families;
}
const QString kUnreadableFile = QStringLiteral("No se pudo leer el fichero.");
const QString kNoProductTable =
    QStringLiteral("No se encuentra una tabla de artículos. Hace falta una columna de nombre (DESCRI, "
                   "NOMBRE…) y otra de precio (TARIFA1, PVP…) o de familia.");
const QString kInvalidFamilyName = QStringLiteral("El nombre de la familia no es válido.");

QString newOperationId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString configId(const Json& configuration) {
    return jsonTextForm(configuration.value("id", Json()));
}

QStringList configIds(const QList<Json>& configurations) {
    QStringList ids;
    for (const Json& configuration : configurations)
        ids.append(configId(configuration));
    return ids;
}

QString configName(const Json& configuration) {
    return jsonTextForm(configuration.value("name", Json()));
}

// A worker's exception travels as a plain value, so the awaiting coroutine can rethrow the same
// object and its catch clauses still tell a PosException from the rest.
template <typename Value> using WorkerOutcome = std::variant<std::exception_ptr, Value>;

// The value a worker gave, or what it threw.
template <typename Value> Value workerValue(WorkerOutcome<Value> outcome) {
    // Rethrows on the thread that calls it, so call it inside the try block that is to report the
    // failure.
    if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    return std::get<Value>(std::move(outcome));
}

QString fileTooLarge(const QString& name) {
    return name + QStringLiteral(" pesa más de 30 MB.");
}

// At most one byte past the limit, so a file that grew after its size was taken is refused too.
QByteArray readImportFileBytes(const QString& path, const QString& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportReadError("unreadable file");
    // The extra byte is what tells a file of exactly the limit, which passes, from a longer one:
    // the read stops at kMaxFileBytes + 1, so even a huge file costs no more memory than that.
    QByteArray bytes = file.read(ImportPageModel::kMaxFileBytes + 1);
    if (bytes.size() > ImportPageModel::kMaxFileBytes)
        throw PosException(fileTooLarge(name));
    if (file.error() != QFileDevice::NoError)
        throw ImportReadError("unreadable file");
    return bytes;
}

// Workers started outside the awaiting coroutine: a lambda made inside a co_await expression can
// receive the wrong captures.
QFuture<WorkerOutcome<QByteArray>> readImportFileOnWorker(const QString& path, const QString& name) {
    // Captures by value, because the job may outlive the caller's strings. Nothing may escape the
    // lambda as an exception: the catch turns it into the outcome.
    return QtConcurrent::run([path, name]() -> WorkerOutcome<QByteArray> {
        try {
            return readImportFileBytes(path, name);
        } catch (...) {
            return std::current_exception();
        }
    });
}

QFuture<WorkerOutcome<CatalogueImporter>> readImporterOnWorker(const ImportFiles& files) {
    return QtConcurrent::run([files]() -> WorkerOutcome<CatalogueImporter> {
        try {
            return CatalogueImporter::fromFiles(files);
        } catch (...) {
            return std::current_exception();
        }
    });
}

// Tariff id to cents, the form in which TariffRules::ruledPrice() takes a set of prices.
Json importPricesObject(const ImportPrices& prices) {
    Json json = Json::object();
    for (const auto& [tariff, cents] : prices)
        json[tariff.toStdString()] = cents;
    return json;
}

// An archived match is not new even without an existingId, so it does not add to the count of
// articles to create that the page shows.
bool newInPlan(const ImportProductPlan& product) {
    return !product.existingId && !product.archived;
}

} // namespace

// The preview table is a QObject child of the model, which therefore deletes it.
ImportPageModel::ImportPageModel(PosStore& store, Prompts& prompts, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_operationId(newOperationId()),
      m_table(new ImportPreviewTable(this)) {}

ImportPageModel::~ImportPageModel() = default;

// Only stores the text. The caller must emit changed() afterwards, once the rest of its state is
// settled.
void ImportPageModel::setMessage(const QString& text) {
    m_pageMessage = text;
}

QCoro::Task<void> ImportPageModel::loadConfig() {
    const QPointer<ImportPageModel> self(this);
    // Only a retry after a failure goes back to the loading state and announces it.
    if (m_configError) {
        m_loadingConfig = true;
        m_configError.reset();
        Q_EMIT changed();
    }
    try {
        CatalogueOperations catalogue(m_store);
        // All three reads go into locals first: if one throws, the lists of an earlier successful
        // load stay whole instead of being half replaced.
        QList<Json> tariffs = tariffsAsShown(catalogue.configurations(QStringLiteral("tariff")));
        QList<Json> destinations = catalogue.configurations(QStringLiteral("destination"));
        QList<Family> families = activeFamiliesOf(catalogue);
        if (!self)
            co_return;
        m_tariffs = std::move(tariffs);
        // Rebuilt from nothing, so a tariff that has lost its rule leaves the map. Only tariffs
        // with a rule that parses get an entry, and lookups treat a missing one as "no rule".
        m_rules.clear();
        for (const Json& tariff : std::as_const(m_tariffs))
            if (std::optional<TariffRule> rule = TariffRule::fromJson(tariff.value("rule", Json())))
                m_rules.insert(configId(tariff), *rule);
        m_destinations = std::move(destinations);
        m_activeFamilies = std::move(families);
    } catch (const PosException& refusal) {
        m_configError = refusal.message();
    } catch (...) {
        m_configError = QStringLiteral("No se pudieron leer las tarifas y los destinos.");
    }
    m_loadingConfig = false;
    Q_EMIT changed();
}

void ImportPageModel::storeFile(const QString& name, QByteArray bytes) {
    // Per-product choices name source lines, which mean other articles in another file set.
    m_familyChoices.clear();
    // The bare file name is the key: picking a second "carta.csv", even from another folder,
    // replaces the bytes of the first and keeps its place in the list.
    for (auto& [known, held] : m_files) {
        if (known == name) {
            held = std::move(bytes);
            return;
        }
    }
    m_files.append({name, std::move(bytes)});
}

QCoro::Task<void> ImportPageModel::pickFiles() {
    // Parsing needs the tariff ids for its default options, so no file is taken until loadConfig()
    // has succeeded.
    if (m_loadingConfig || m_configError || m_busy)
        co_return;
    const QPointer<ImportPageModel> self(this);
    FileRequest request;
    request.title = QStringLiteral("Elegir ficheros de la carta");
    request.types = {{QStringLiteral("Carta (CSV, Excel o DBF)"),
                      {QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("xlsx"),
                       QStringLiteral("dbf"), QStringLiteral("xls")}}};
    request.several = true;
    const std::optional<QStringList> chosen = co_await m_prompts.openFile(std::move(request));
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    // Set only after the file dialog has closed, and held through reading and parsing, so that
    // table, column and import actions are refused while the files change.
    m_busy = true;
    Q_EMIT changed();
    try {
        for (const QString& path : *chosen) {
            const QString name = QFileInfo(path).fileName();
            // Refuses by the size on disk before a worker is started; readImportFileBytes()
            // repeats the check on what it really read.
            if (QFileInfo(path).size() > kMaxFileBytes)
                throw PosException(fileTooLarge(name));
            // One file at a time: the next worker starts only when the previous bytes are stored,
            // so files enter m_files in the order chosen.
            QFuture<WorkerOutcome<QByteArray>> job = readImportFileOnWorker(path, name);
            WorkerOutcome<QByteArray> outcome = co_await job;
            if (!self)
                co_return;
            storeFile(name, workerValue(std::move(outcome)));
        }
        // Inside the try on purpose: reparse() handles a PosException itself and lets other
        // exceptions through, which end up here as the unreadable-file message.
        co_await reparse();
    } catch (const PosException& refusal) {
        if (self)
            setMessage(refusal.message());
    } catch (...) {
        if (self)
            setMessage(kUnreadableFile);
    }
    // The model may have been destroyed during either wait; without this check the lines below
    // would write to freed memory.
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> ImportPageModel::removeFiles() {
    if (m_busy)
        co_return;
    // Destinations and per-product families belong to the files and go with them. The family
    // chosen for everything, m_familyForAll, stays and applies to the next files.
    m_files.clear();
    m_destinationChoices.clear();
    m_familyChoices.clear();
    co_await reparse();
}

QCoro::Task<void> ImportPageModel::reparse() {
    const QPointer<ImportPageModel> self(this);
    // Two counters guard against late results: m_generation voids a rebuild() begun earlier, and
    // m_reads voids an earlier parse whose worker is still running.
    ++m_generation;
    const quint64 read = ++m_reads;
    m_result.reset();
    m_preview.reset();
    m_pageMessage.reset();
    // Filled while there is no preview, so rows of the previous files are not left on show during
    // the parse.
    m_table->fill(*this);
    if (m_files.isEmpty()) {
        m_importer.reset();
        m_options.reset();
        m_chosenTable.reset();
        Q_EMIT changed();
        co_return;
    }
    // The worker gets its own copy of the list, since m_files can change while it runs.
    const ImportFiles files = m_files;
    QFuture<WorkerOutcome<CatalogueImporter>> job = readImporterOnWorker(files);
    WorkerOutcome<CatalogueImporter> outcome = co_await job;
    // If removeFiles() or another parse started meanwhile, m_reads has moved on: with read 4 in
    // hand and m_reads at 5, this outcome is dropped and the later call sets the state.
    if (!self || read != m_reads)
        co_return;
    std::optional<CatalogueImporter> importer;
    try {
        importer = workerValue(std::move(outcome));
    } catch (const PosException& refusal) {
        m_importer.reset();
        m_options.reset();
        setMessage(refusal.message());
        Q_EMIT changed();
        co_return;
    }
    m_importer = std::move(importer);
    // A table index means nothing in another set of files, so the choice falls back to the
    // importer's own.
    m_chosenTable.reset();
    // Without a product table there are no options either; rebuild() recognises that state and
    // explains to the user which columns are needed.
    if (m_importer->products())
        m_options = m_importer->defaultOptions(configIds(m_tariffs));
    else
        m_options.reset();
    co_await rebuild();
}

// The values are positions in the importer's full table list, not in a list of product tables:
// with products in tables 0 and 2 the result is 0, 2. chooseProductTable() expects the same
// numbering.
QList<qsizetype> ImportPageModel::productTableIndexes() const {
    QList<qsizetype> indexes;
    if (!m_importer)
        return indexes;
    const QList<ImportTable>& tables = m_importer->tables();
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (tables.at(i).kind() == ImportTableKind::products)
            indexes.append(i);
    return indexes;
}

std::optional<qsizetype> ImportPageModel::productTableInUse() const {
    const QList<qsizetype> indexes = productTableIndexes();
    if (indexes.isEmpty())
        return std::nullopt;
    // A remembered choice counts only while it still points at a product table.
    if (m_chosenTable && indexes.contains(*m_chosenTable))
        return m_chosenTable;
    // As the importer picks: the one with most rows, the first of equals.
    const QList<ImportTable>& tables = m_importer->tables();
    qsizetype best = indexes.first();
    // The strict comparison keeps the earlier table on a tie: with tables 0, 2 and 5 of 12, 40 and
    // 40 rows, best moves from 0 to 2 and stays there.
    for (const qsizetype index : indexes)
        if (tables.at(index).rows().size() > tables.at(best).rows().size())
            best = index;
    return best;
}

QCoro::Task<void> ImportPageModel::chooseProductTable(qsizetype index) {
    // Refused during the confirmation too, because the user is then answering a question about the
    // current preview.
    if (!m_importer || m_busy || m_confirming || !productTableIndexes().contains(index))
        co_return;
    m_chosenTable = index;
    m_importer->chooseTable(index);
    // Options name columns of the table they were made for, so they start again from the defaults.
    // Family choices go as well, since they are keyed by source line.
    m_options = m_importer->defaultOptions(configIds(m_tariffs));
    m_destinationChoices.clear();
    m_familyChoices.clear();
    co_await rebuild();
}

// --- Review ---------------------------------------------------------------------------------------

QString ImportPageModel::sourceText() const {
    QStringList names;
    for (const auto& file : m_files)
        names.append(file.first);
    return names.join(QStringLiteral(", "));
}

// Makes the preview again from the importer, the options and the remembered choices. Nothing is
// carried over from the old preview, so a choice that is not kept in a member is lost here.
QCoro::Task<void> ImportPageModel::rebuild() {
    const QPointer<ImportPageModel> self(this);
    // Taken on entry and compared before anything is published, so only the latest rebuild sets
    // the preview or a message.
    const quint64 generation = ++m_generation;
    m_preview.reset();
    m_pageMessage.reset();
    if (!m_importer) {
        m_table->fill(*this);
        co_return;
    }
    if (!m_importer->products() || !m_options) {
        setMessage(kNoProductTable);
        m_table->fill(*this);
        Q_EMIT changed();
        co_return;
    }
    try {
        ImportBuild built = m_importer->build(*m_options, sourceText());
        // Families are assigned before the plan is matched with the store, so that matching works
        // on the families the articles will really have.
        applyFamilyChoices(built.plan);
        CatalogueImportOperations(m_store).matchImportPlan(built.plan);
        if (!self || generation != m_generation)
            co_return;
        // Destination choices come after matching, because only then is it known which families
        // already exist. Those are skipped and keep the destination the plan gives them.
        for (ImportFamilyPlan& family : built.plan.families) {
            if (family.existingId)
                continue;
            for (const auto& [key, destination] : std::as_const(m_destinationChoices))
                if (key == family.key)
                    family.destination = destination;
        }
        m_preview = std::move(built);
        // A new serial and a new operation id mark this as a different import: a confirmation
        // still open for the former preview fails the comparison in runImport().
        ++m_previewSerial;
        m_operationId = newOperationId();
    } catch (const PosException& refusal) {
        if (!self || generation != m_generation)
            co_return;
        setMessage(refusal.message());
    } catch (...) {
        if (!self || generation != m_generation)
            co_return;
        setMessage(QStringLiteral("No se pudo preparar la vista previa."));
    }
    m_table->fill(*this);
    Q_EMIT changed();
}

// Applies one edit to the options and rebuilds the preview from them. Does nothing while there are
// no options, that is, without a product table.
QCoro::Task<void> ImportPageModel::changeOptions(std::function<void(ImportOptions&)> change) {
    if (!m_options)
        co_return;
    change(*m_options);
    co_await rebuild();
}

QCoro::Task<void> ImportPageModel::chooseTariffColumn(QString tariffId, std::optional<QString> column) {
    // No column means "same as the base tariff", which the base tariff itself cannot be.
    if (!m_options || m_busy || (tariffId == kBarra && !column))
        co_return;
    // Built as a named local before the co_await, for the reason given at the file workers: a
    // lambda made inside the await expression may receive wrong captures.
    std::function<void(ImportOptions&)> change = [tariffId, column](ImportOptions& options) {
        for (auto& [id, chosen] : options.tariffColumns)
            if (id == tariffId)
                chosen = column;
    };
    co_await changeOptions(std::move(change));
}

// None has two readings: the tariff follows the base one, or there are no options or no such
// tariff.
std::optional<QString> ImportPageModel::tariffColumn(const QString& tariffId) const {
    if (m_options)
        for (const auto& [id, column] : m_options->tariffColumns)
            if (id == tariffId)
                return column;
    return std::nullopt;
}

QString ImportPageModel::tariffName(const QString& id) const {
    for (const Json& tariff : m_tariffs)
        if (configId(tariff) == id)
            return configName(tariff);
    return {};
}

QList<ImportChoiceItem> ImportPageModel::tariffColumnItems(const QString& tariffId) const {
    QList<ImportChoiceItem> items;
    // The entry without a value is the "no column" choice. The base tariff lacks it, in line with
    // the refusal in chooseTariffColumn().
    if (tariffId != kBarra) {
        const QString barra = tariffName(kBarra);
        items.append({QStringLiteral("Igual que ") + (barra.isEmpty() ? QStringLiteral("Barra") : barra),
                      std::nullopt});
    }
    if (!m_importer)
        return items;
    for (const QString& header : m_importer->priceColumns())
        items.append(
            {QStringLiteral("Columna ") + header +
                 (ImportFields::isGrossPrice(normalizeHeader(header)) ? QStringLiteral(" · IVA incluido")
                                                                      : QString()),
             header});
    return items;
}

// Decodes a family choice. "id:" plus an id is an active family and brings its own destination;
// "new:" plus a name is one to create, so "new:Bebidas" gives the name "Bebidas" with a
// destination guessed from it. An id that is no longer among the active families changes nothing.
void ImportPageModel::assignFamily(CatalogueImportPlan& plan, const QList<qsizetype>& products,
                                   const QString& choice) const {
    if (choice.startsWith(QStringLiteral("id:"))) {
        const QString id = choice.mid(3);
        for (const Family& family : m_activeFamilies)
            if (family.id == id) {
                plan.assignFamily(products, family.destination, family.name, family.id);
                return;
            }
    } else if (choice.startsWith(QStringLiteral("new:"))) {
        const QString name = choice.mid(4);
        plan.assignFamily(products, guessDestination(name), name);
    }
}

void ImportPageModel::applyFamilyChoices(CatalogueImportPlan& plan) const {
    // The choice for all goes first and the single ones after it, so an article changed by hand
    // keeps its own family.
    if (m_familyForAll) {
        QList<qsizetype> all(plan.products.size());
        std::iota(all.begin(), all.end(), 0);
        assignFamily(plan, all, *m_familyForAll);
    }
    // Choices are stored by source line and turned into positions in this plan each time, as
    // positions may differ from one build to the next. A line the plan lacks is passed over.
    for (const auto& [line, choice] : m_familyChoices) {
        QList<qsizetype> matching;
        for (qsizetype i = 0; i < plan.products.size(); ++i)
            if (plan.products.at(i).line == line)
                matching.append(i);
        if (!matching.isEmpty())
            assignFamily(plan, matching, choice);
    }
}

QCoro::Task<std::optional<QString>> ImportPageModel::resolveFamilyChoice(std::optional<QString> value) {
    // Ordinary values, and none, pass straight through; only the "new family" entry opens a
    // dialog. None after that entry means the user cancelled or typed nothing, and callers have to
    // tell the two cases apart.
    if (value != askNewFamily)
        co_return value;
    TextRequest request;
    request.title = QStringLiteral("Nueva familia");
    request.label = QStringLiteral("Nombre de la familia (por ejemplo, Bebidas)");
    request.required = false;
    // As the plan checks it, so that a name no plan accepts is never chosen.
    request.validator = [](const QString& trimmed) {
        return codePointCount(trimmed) > 60 ? kInvalidFamilyName : QString();
    };
    const std::optional<QString> name = co_await m_prompts.text(std::move(request));
    if (!name || name->trimmed().isEmpty())
        co_return std::nullopt;
    const QString trimmed = name->trimmed();
    // A typed name whose search key equals that of an active family becomes that family's id,
    // which avoids creating a near duplicate.
    const QString key = searchKey(trimmed);
    for (const Family& family : std::as_const(m_activeFamilies))
        if (searchKey(family.name) == key)
            co_return QStringLiteral("id:") + family.id;
    co_return QStringLiteral("new:") + trimmed;
}

QCoro::Task<void> ImportPageModel::chooseFamilyForAll(std::optional<QString> value) {
    const QPointer<ImportPageModel> self(this);
    const std::optional<QString> resolved = co_await resolveFamilyChoice(value);
    // None alone is a valid answer here, "Según el fichero", and must be stored. It means a
    // cancelled dialog only when a new family was asked for.
    if (!self || (value == askNewFamily && !resolved))
        co_return;
    m_familyForAll = resolved;
    // Earlier single choices would otherwise override the new choice for everything.
    m_familyChoices.clear();
    Q_EMIT changed();
    co_await rebuild();
}

QCoro::Task<void> ImportPageModel::chooseProductFamily(int line, QString value) {
    const QPointer<ImportPageModel> self(this);
    const std::optional<QString> resolved = co_await resolveFamilyChoice(value);
    if (!self || !resolved)
        co_return;
    // Removing before appending keeps a single entry for each line.
    m_familyChoices.removeIf([line](const std::pair<int, QString>& entry) { return entry.first == line; });
    m_familyChoices.append({line, *resolved});
    co_await rebuild();
}

QCoro::Task<void> ImportPageModel::pickProductFamily(int line) {
    // Lines identify articles here, and zero or less names none.
    if (!m_preview || m_busy || line <= 0)
        co_return;
    const CatalogueImportPlan& plan = m_preview->plan;
    QString current;
    for (const ImportProductPlan& product : plan.products)
        if (product.line == line) {
            current = familyValue(plan, product);
            break;
        }
    const QList<ImportChoiceItem> items = familyItems(plan);
    QStringList labels;
    // Stays at the first entry when the article's family is not among the items.
    int shown = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        labels.append(items.at(i).label);
        if (items.at(i).value.value_or(QString()) == current)
            shown = int(i);
    }
    // The items were copied out before this wait. The plan reference must not be used after it,
    // because a rebuild may have replaced the preview by then.
    const QPointer<ImportPageModel> self(this);
    const std::optional<int> chosen =
        co_await pickChoice(m_prompts, QStringLiteral("Familia"), labels, shown);
    if (!self || !chosen || *chosen >= items.size() || m_busy)
        co_return;
    const QString value = items.at(*chosen).value.value_or(QString());
    // Picking the family already shown costs no rebuild and records no choice.
    if (value != current)
        co_await chooseProductFamily(line, value);
}

QList<ImportChoiceItem> ImportPageModel::familyForAllItems() const {
    QList<ImportChoiceItem> items{{QStringLiteral("Según el fichero"), std::nullopt}};
    for (const Family& family : m_activeFamilies)
        items.append({QStringLiteral("Todo a ") + family.name, QStringLiteral("id:") + family.id});
    // A new family is not among the active ones, so the choice in force needs an entry of its own
    // to be shown as selected.
    if (m_familyForAll && m_familyForAll->startsWith(QStringLiteral("new:")))
        items.append({QStringLiteral("Todo a ") + m_familyForAll->mid(4) + QStringLiteral(" (nueva)"),
                      m_familyForAll});
    items.append({QStringLiteral("Todo a una familia nueva…"), askNewFamily});
    return items;
}

QList<ImportChoiceItem> ImportPageModel::familyItems(const CatalogueImportPlan& plan) const {
    QList<ImportChoiceItem> items;
    for (const Family& family : m_activeFamilies)
        items.append({family.name, QStringLiteral("id:") + family.id});
    // Families the plan would create are offered too, so several articles can be moved into the
    // same new one.
    for (const ImportFamilyPlan& family : plan.families)
        if (!family.existingId)
            items.append({family.name + QStringLiteral(" (nueva)"), QStringLiteral("new:") + family.name});
    items.append({QStringLiteral("Nueva familia…"), askNewFamily});
    return items;
}

// The inverse of assignFamily(): writes an article's present family in the same "id:" or "new:"
// form, so it can be compared with the item values.
QString ImportPageModel::familyValue(const CatalogueImportPlan& plan,
                                     const ImportProductPlan& product) const {
    for (const ImportFamilyPlan& family : plan.families)
        if (family.key == product.family)
            return family.existingId ? QStringLiteral("id:") + *family.existingId
                                     : QStringLiteral("new:") + family.name;
    return {};
}

QString ImportPageModel::familyLabel(const QString& choice) const {
    if (choice.startsWith(QStringLiteral("id:"))) {
        const QString id = choice.mid(3);
        for (const Family& family : m_activeFamilies)
            if (family.id == id)
                return family.name;
        return {};
    }
    if (choice.startsWith(QStringLiteral("new:")))
        return choice.mid(4);
    return QStringLiteral("Nueva familia…");
}

void ImportPageModel::chooseDestination(const QString& familyKey, const QString& destination) {
    if (!m_preview)
        return;
    // The preview is edited directly, without a rebuild, since a destination affects neither
    // matching nor prices. An existing family keeps its own.
    for (ImportFamilyPlan& family : m_preview->plan.families)
        if (family.key == familyKey && !family.existingId)
            family.destination = destination;
    m_destinationChoices.removeIf(
        [&familyKey](const std::pair<QString, QString>& entry) { return entry.first == familyKey; });
    // Remembered as well, so that the next rebuild() can apply it to the fresh plan.
    m_destinationChoices.append({familyKey, destination});
    // The plan now differs from the one a confirmation may have been opened for, so it gets
    // another operation id.
    m_operationId = newOperationId();
    Q_EMIT changed();
}

QString ImportPageModel::destinationName(const QString& id) const {
    for (const Json& destination : m_destinations)
        if (configId(destination) == id)
            return configName(destination);
    return destinationLabel(id);
}

// Shows the price after tariff rules, not the one read from the file. A missing price is shown as
// zero.
QString ImportPageModel::shownImportPrice(const ImportPrices& prices, const QString& tariffId,
                                          bool variant) const {
    const std::optional<qint64> price =
        TariffRules::ruledPrice(importPricesObject(prices), tariffId, {}, variant, m_rules);
    const auto rule = m_rules.constFind(tariffId);
    // A rule reaches variants only if its formats flag is set; for a variant under a rule without
    // it, the price is not marked "(regla)".
    const bool ruled = rule != m_rules.cend() && (!variant || rule->formats);
    return money(price.value_or(0)) + (ruled ? QStringLiteral(" (regla)") : QString());
}

QList<std::pair<QString, QString>> ImportPageModel::ruleNotices() const {
    QList<std::pair<QString, QString>> notices;
    for (const Json& tariff : m_tariffs) {
        const QString id = configId(tariff);
        const auto rule = m_rules.constFind(id);
        if (rule == m_rules.cend())
            continue;
        // Falls back to the base tariff's id when its name is not found, so that the sentence is
        // not left with a gap.
        const QString base = tariffName(rule->base);
        notices.append(
            {id, configName(tariff) + QStringLiteral(" tiene regla de precio (") +
                     rule->describe(base.isEmpty() ? rule->base : base) +
                     QStringLiteral("): se cobra lo que da la regla, marcado «(regla)»; su columna "
                                    "del fichero no se usa.")});
    }
    return notices;
}

int ImportPageModel::newProducts() const {
    if (!m_preview)
        return 0;
    return int(std::count_if(m_preview->plan.products.begin(), m_preview->plan.products.end(), newInPlan));
}

// Together with newProducts() this need not add up to the plan: an archived article without an
// existingId is in neither count.
int ImportPageModel::existingProducts() const {
    if (!m_preview)
        return 0;
    return int(
        std::count_if(m_preview->plan.products.begin(), m_preview->plan.products.end(),
                      [](const ImportProductPlan& product) { return product.existingId.has_value(); }));
}

QString ImportPageModel::summaryLine() const {
    if (!m_preview)
        return {};
    // With 12 articles, 9 new and 3 existing, 2 skipped rows and no update, this reads "12
    // artículos: 9 nuevos, 3 ya existen (se dejan como están), 2 omitidos." Skipped rows are not
    // part of the 12.
    const CatalogueImportPlan& plan = m_preview->plan;
    const qint64 existing = existingProducts();
    return countLabel(plan.products.size(), u"artículo", u"artículos") + QStringLiteral(": ") +
           countLabel(newProducts(), u"nuevo", u"nuevos") + QStringLiteral(", ") +
           countLabel(existing, u"ya existe", u"ya existen") + QStringLiteral(" (") +
           (plan.update ? QStringLiteral("se actualizan precios e IVA")
                        : pluralForm(existing, u"se deja como está", u"se dejan como están")) +
           QStringLiteral("), ") + countLabel(m_preview->skipped.size(), u"omitido", u"omitidos") + u'.';
}

// One archived match, family or article, is enough for runEnabled() to hold back the whole import.
bool ImportPageModel::hasArchived() const {
    if (!m_preview)
        return false;
    const CatalogueImportPlan& plan = m_preview->plan;
    return std::any_of(plan.families.begin(), plan.families.end(),
                       [](const auto& f) { return f.archived; }) ||
           std::any_of(plan.products.begin(), plan.products.end(), [](const auto& p) { return p.archived; });
}

QString ImportPageModel::archivedNotice() const {
    if (!hasArchived())
        return {};
    QStringList names;
    for (const ImportFamilyPlan& family : m_preview->plan.families)
        if (family.archived)
            names.append(QStringLiteral("familia «") + family.name + QStringLiteral("»"));
    for (const ImportProductPlan& product : m_preview->plan.products)
        if (product.archived)
            names.append(QStringLiteral("«") + product.name + QStringLiteral("»"));
    // Families are listed before articles and the list is cut at five: seven matches show five
    // names and an ellipsis.
    const QString listed =
        names.mid(0, 5).join(QStringLiteral(", ")) + (names.size() > 5 ? QStringLiteral("…") : QString());
    return QStringLiteral("No se puede importar: coincide con fichas archivadas (") + listed +
           QStringLiteral("). Cambia el nombre o el código en el fichero; las fichas archivadas no se "
                          "reactivan ni se duplican solas.");
}

QString ImportPageModel::familiesHint() const {
    // The choice for everything comes first, because the file's family names no longer decide
    // anything once it is made.
    if (m_familyForAll)
        return QStringLiteral(
            "Todos los artículos van a la familia elegida. Puedes cambiar alguno en la vista "
            "previa.");
    if (m_preview && m_preview->familyTableName)
        return QStringLiteral("Nombres de ") + *m_preview->familyTableName +
               QStringLiteral(". Puedes cambiarla para todo o por artículo.");
    return QStringLiteral(
        "Nombres sacados de la columna FAMILIA (o «Varios» si el fichero no la trae). Puedes "
        "cambiarla para todo o por artículo.");
}

// --- Run ------------------------------------------------------------------------------------------

QString ImportPageModel::runLabel() const {
    if (m_busy)
        return QStringLiteral("Importando…");
    // Counts what the import will touch: for 12 articles of which 9 are new, 12 with update on and
    // 9 without it.
    const qsizetype count = !m_preview               ? 0
                            : m_preview->plan.update ? m_preview->plan.products.size()
                                                     : qsizetype(newProducts());
    return QStringLiteral("Importar ") + countLabel(count, u"artículo", u"artículos");
}

QString ImportPageModel::resultSummary() const {
    if (!m_result)
        return {};
    QString summary = m_result->summary();
    // The skipped count was copied when the import finished, so the sentence does not depend on
    // the preview still being there.
    if (m_resultSkipped > 0)
        summary += QStringLiteral(" · ") + countLabel(m_resultSkipped, u"fila omitida", u"filas omitidas") +
                   QStringLiteral(" (las de «Omitidos» en la vista previa)");
    return summary;
}

// A finished result keeps the button off until reparse() clears it, so the same preview is not
// imported twice. A plan with nothing new is still worth running if it updates existing articles.
bool ImportPageModel::runEnabled() const {
    return m_preview && !m_busy && !m_confirming && !hasArchived() && !m_result &&
           !m_preview->plan.products.isEmpty() && (newProducts() > 0 || m_preview->plan.update);
}

QCoro::Task<void> ImportPageModel::runImport() {
    if (!m_preview || m_busy || m_confirming)
        co_return;
    const QPointer<ImportPageModel> self(this);
    // Everything the user is about to approve is copied before the dialog suspends: plan, digest,
    // employee, operation id and preview serial. Later steps work on these copies, not on members
    // that may have changed.
    const CatalogueImportPlan plan = m_preview->plan;
    const QString digest = importDigest(plan);
    const std::optional<Employee>& actor = m_store.session().actor;
    const std::optional<QString> reviewer = actor ? std::optional<QString>(actor->id) : std::nullopt;
    const QString operationId = m_operationId;
    const quint64 serial = m_previewSerial;
    const auto created = std::count_if(plan.products.begin(), plan.products.end(),
                                       [](const ImportProductPlan& product) { return !product.existingId; });

    // Blocks a second run and a change of table while the question is open.
    m_confirming = true;
    Q_EMIT changed();
    ConfirmRequest request;
    request.title = QStringLiteral("Importar carta");
    request.text = pluralForm(created, u"Se creará ", u"Se crearán ") +
                   countLabel(created, u"artículo", u"artículos") +
                   (plan.update ? QStringLiteral(" y se actualizarán los que ya existen") : QString()) +
                   QStringLiteral(". Antes se hace una copia de seguridad comprobada. ¿Seguimos?");
    request.yesLabel = QStringLiteral("Importar");
    bool confirmed = false;
    try {
        confirmed = co_await m_prompts.confirm(std::move(request));
    } catch (...) {
        // A dialog that fails counts as a "no": nothing is imported without an explicit yes.
        confirmed = false;
    }
    if (!self)
        co_return;
    m_confirming = false;
    Q_EMIT changed();
    if (!confirmed)
        co_return;

    // The session is read again, because another employee may have signed in during the dialog.
    // The import goes ahead only if the employee, the preview and the plan's digest are those from
    // before the question.
    const std::optional<Employee>& now = m_store.session().actor;
    const std::optional<QString> signedIn = now ? std::optional<QString>(now->id) : std::nullopt;
    if (!m_preview || serial != m_previewSerial || operationId != m_operationId ||
        importDigest(m_preview->plan) != digest || signedIn != reviewer) {
        setMessage(QStringLiteral("La importación o el empleado han cambiado mientras confirmabas. Revisa la "
                                  "vista previa y vuelve a importar."));
        Q_EMIT changed();
        co_return;
    }

    m_busy = true;
    m_pageMessage.reset();
    Q_EMIT changed();
    try {
        // Sends the confirmed copy with its digest and operation id. The id changes only with the
        // preview or a destination, so a new attempt on an unchanged preview carries the same one.
        CatalogueImportResult result = co_await CatalogueImportOperations(m_store).applyCatalogueImport(
            plan, operationId, reviewer, digest);
        if (!self)
            co_return;
        m_result = std::move(result);
        // The preview may have been reset during the wait, in which case no skipped rows are
        // reported.
        m_resultSkipped = m_preview ? m_preview->skipped.size() : 0;
        // The families this import made are offered by the next one read on the page.
        try {
            m_activeFamilies = activeFamiliesOf(CatalogueOperations(m_store));
        } catch (...) {
            // The import stands; the next visit of the page reads them.
        }
    } catch (const PosException& refusal) {
        if (self)
            setMessage(refusal.message());
    } catch (...) {
        if (self)
            setMessage(QStringLiteral("No se pudo importar. La carta no ha cambiado."));
    }
    // After the import the model may be gone, and the busy flag with it; only a living model is
    // released for further work.
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

} // namespace norvan
