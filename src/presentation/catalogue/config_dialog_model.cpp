/*
 * Holds the editable state of one catalogue configuration, a family, tariff, modifier group or
 * destination, and stores or archives it. The constructor fills the fields from the record, or
 * from defaults for a new one, and keeps a snapshot of that starting state. Numbers stay as typed
 * text until save() converts them. Store failures are caught and kept as a sentence in m_error,
 * and changed() tells the view to read the state again.
 */
#include "presentation/catalogue/config_dialog_model.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/failure_sentence.h"
#include "presentation/prompts.h"

#include <QPointer>

namespace norvan {
namespace {

// There is no constant for destinations: in this code a destination is whatever is none of these
// three kinds.
const QString kFamily = QStringLiteral("family");
const QString kTariff = QStringLiteral("tariff");
const QString kModifier = QStringLiteral("modifier");

// Gives an empty text both for a new entry and for a record without the field, so callers need no
// separate check.
QString textOf(const std::optional<Json>& record, const char* key) {
    const Json* field = record ? jsonField(*record, key) : nullptr;
    return field ? jsonTextForm(*field) : QString();
}

} // namespace

const QList<qint64>& ConfigDialogModel::familyColors() {
    static const QList<qint64> colors{0xFF3368A5, 0xFF34C672, 0xFFF59042, 0xFF993EB2, 0xFFD2AAB2};
    return colors;
}

const QList<qint64>& ConfigDialogModel::tariffColors() {
    static const QList<qint64> colors{0xFF2F6FB5, 0xFF2E8B57, 0xFFD9822B, 0xFF7B4FB8,
                                      0xFFC0392B, 0xFF00897B, 0xFFAD1457, 0xFF5D6D7E};
    return colors;
}

ConfigDialogModel::ConfigDialogModel(PosStore& store, Prompts& prompts, QString kind,
                                     std::optional<Json> record, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_kind(std::move(kind)),
      m_record(std::move(record)) {
    // A record that is not a JSON object is dropped, and the dialog then behaves as for a new
    // entry.
    if (m_record && !m_record->is_object())
        m_record.reset();
    name = textOf(m_record, "name");
    const Json* stored = m_record ? jsonField(*m_record, "position") : nullptr;
    position = stored ? jsonTextForm(*stored) : QStringLiteral("0");
    stored = m_record ? jsonField(*m_record, "min") : nullptr;
    minimum = stored ? jsonTextForm(*stored) : QStringLiteral("0");
    stored = m_record ? jsonField(*m_record, "max") : nullptr;
    maximum = stored ? jsonTextForm(*stored) : QStringLiteral("1");
    // Options are read for any kind, but only a modifier group sends them to the store. A value
    // that is not an array leaves the list empty.
    if (const Json* list = m_record ? jsonField(*m_record, "options") : nullptr; list && list->is_array())
        for (const Json& option : *list)
            m_options.append(option);
    stored = m_record ? jsonField(*m_record, "destination") : nullptr;
    destination = stored ? jsonTextForm(*stored) : QStringLiteral("barra");
    if (m_kind == kTariff) {
        color = tariffColor(m_record.value_or(Json()));
    } else {
        stored = m_record ? jsonField(*m_record, "color") : nullptr;
        // Only an integer is taken as a colour; a missing value or one stored as text falls back
        // to the first family colour.
        color = stored && stored->is_number_integer() ? stored->get<qint64>() : 0xFF3368A5;
    }
    // Taken last, once every field has its starting value; a field set after this would differ
    // from the snapshot without the user touching it.
    m_opened = snapshot();
}

// Compares text, not meaning: a position changed from "1" to "01" gives another snapshot, though
// both are saved as 1. The order of the options counts too.
QString ConfigDialogModel::snapshot() const {
    Json options = Json::array();
    for (const Json& option : m_options)
        options.push_back(option);
    return compactJson(Json{{"name", name},
                            {"position", position},
                            {"min", minimum},
                            {"max", maximum},
                            {"destination", destination},
                            {"color", color},
                            {"options", options}});
}

// True means the dialog may close. Without changes that is answered at once, with no question;
// otherwise the prompt decides, given the record's name if there is one.
QCoro::Task<bool> ConfigDialogModel::confirmDiscard() {
    if (!dirty())
        co_return true;
    ConfirmRequest request =
        discardChangesRequest(m_record ? std::optional<QString>(textOf(m_record, "name")) : std::nullopt);
    const bool discard = co_await m_prompts.confirm(std::move(request));
    co_return discard;
}

QString ConfigDialogModel::title() const {
    if (m_kind == kFamily)
        return QStringLiteral("Familia");
    if (m_kind == kTariff)
        return QStringLiteral("Tarifa");
    if (m_kind == kModifier)
        return QStringLiteral("Grupo de modificadores");
    return QStringLiteral("Destino");
}

// Tariffs and unsaved entries can't be archived, nor can a record whose id is one of the built-in
// ones. The test is on the id, so renaming a built-in entry doesn't make it archivable.
bool ConfigDialogModel::canArchive() const {
    static const QStringList builtIn{QStringLiteral("barra"), QStringLiteral("salon"),
                                     QStringLiteral("terraza"), QStringLiteral("cocina")};
    return m_kind != kTariff && m_record && !builtIn.contains(textOf(m_record, "id"));
}

// The whole trimmed text must be a number: " 12 " gives 12, while "", "1,5" and a value too large
// for 64 bits give nothing.
std::optional<qint64> ConfigDialogModel::integer(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void ConfigDialogModel::load() {
    try {
        CatalogueOperations catalogue(m_store);
        QList<Json> tariffs = catalogue.configurations(QString::fromLatin1(catalogueKind::tariff));
        QList<Json> destinations = catalogue.configurations(QString::fromLatin1(catalogueKind::destination));
        // Both lists are read before either is assigned, so a failure in the second read doesn't
        // leave one list new and the other old.
        m_tariffs = std::move(tariffs);
        m_destinations = std::move(destinations);
    } catch (...) {
        // Not shown: the chips and the option prices stay empty.
    }
    Q_EMIT changed();
}

Json ConfigDialogModel::data() const {
    if (m_kind == kModifier) {
        Json options = Json::array();
        for (const Json& option : m_options)
            options.push_back(option);
        // Unreadable limits are sent as -1 instead of a default, so a maximum typed as "dos"
        // reaches the store as -1 and not as 1. An unreadable family position, by contrast, is
        // saved as 0.
        return Json{{"min", integer(minimum).value_or(-1)},
                    {"max", integer(maximum).value_or(-1)},
                    {"options", options}};
    }
    if (m_kind == kTariff)
        return Json{{"color", color}};
    return Json::object();
}

// Only records the sentence; the callers emit changed() afterwards so that it is shown.
void ConfigDialogModel::fail(std::exception_ptr failure) {
    m_error = failureSentence(failure, QStringLiteral("No se pudo guardar."));
}

QCoro::Task<bool> ConfigDialogModel::save() {
    // The flag is set before the first changed(), so a second save() called from a slot of that
    // signal is refused.
    if (m_saving)
        co_return false;
    m_saving = true;
    Q_EMIT changed();
    const std::optional<QString> id =
        m_record ? std::optional<QString>(textOf(m_record, "id")) : std::nullopt;
    bool saved = false;
    try {
        CatalogueOperations catalogue(m_store);
        // Families have their own store call with destination, colour and position; the other
        // kinds pack their extra values in data(). An absent id marks a new entry.
        if (m_kind == kFamily)
            catalogue.saveCatalogueFamily(name, destination, color, id, integer(position).value_or(0));
        else
            catalogue.saveConfiguration(m_kind, name, data(), id);
        saved = true;
    } catch (...) {
        fail(std::current_exception());
    }
    // Reached on success and failure alike, because the catch above lets nothing through;
    // otherwise the dialog would stay in its saving state.
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}

QCoro::Task<bool> ConfigDialogModel::archive() {
    if (!canArchive() || m_saving)
        co_return false;
    try {
        // Families are archived under their own collection name and all other kinds share one. On
        // success changed() is not emitted; the true result tells the caller.
        CatalogueOperations(m_store).archiveCatalogue(m_kind == kFamily ? QStringLiteral("families")
                                                                        : QStringLiteral("catalogueConfigs"),
                                                      textOf(m_record, "id"));
        co_return true;
    } catch (...) {
        fail(std::current_exception());
    }
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<void> ConfigDialogModel::editOption(std::optional<Json> option) {
    const QPointer<ConfigDialogModel> self(this);
    PriceOptionRequest request;
    request.title = QStringLiteral("Opción y suplemento");
    request.tariffs = m_tariffs;
    request.option = option;
    request.showAllergens = true;
    const std::optional<Json> edited = co_await m_prompts.priceOption(std::move(request));
    // The model may be destroyed while the prompt is open, so this is tested before any member is
    // used. A cancelled prompt changes nothing.
    if (!self || !edited)
        co_return;
    // The old option is found by value and the edited one goes to the end: editing A in A, B, C
    // gives B, C, A. With two equal options only the first is replaced. Nothing reaches the store
    // until save().
    if (option)
        m_options.removeOne(*option);
    m_options.append(*edited);
    Q_EMIT changed();
}

} // namespace norvan
