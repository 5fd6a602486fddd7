/*
 * Holds one recipe while it is edited and emits changed() when the view should read it again. The
 * constructor and select() fill the rows through loadRecipe(), the row methods edit them, and
 * save() parses the texts, warns about missing stock and makes the store call. An operation id
 * travels with that call: a retry of the same request keeps it, a different request gets a new
 * one. select() and save() may wait on a prompt, so they check that the model still exists before
 * touching it again.
 */
#include "presentation/catalogue/recipe_editor_model.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/stock_recipes.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "domain/stock_units.h"
#include "presentation/prompts.h"

#include <QPointer>
#include <algorithm>
#include <stdexcept>

namespace norvan {

RecipeEditorModel::RecipeEditorModel(PosStore& store, Prompts& prompts, Product product, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_product(std::move(product)),
      m_initialAccess(store.accessKey()) {
    try {
        m_formats = m_product.formats();
    } catch (const std::invalid_argument&) {
        // A broken list offers the general recipe only.
    }
    loadRecipe();
}

QString RecipeEditorModel::quantityText(qint64 milli) {
    // The decimal mark is a comma in any locale. 1500 gives "1,500" and 50 gives "0,050"; without
    // the padding to three digits, 50 would read "0,50", ten times as much.
    return QString::number(milli / 1000) + QLatin1Char(',') +
           QStringLiteral("%1").arg(milli % 1000, 3, 10, QLatin1Char('0'));
}

// The id and m_sent change together, so m_sent is either empty or the request that went out under
// the current id.
void RecipeEditorModel::renewOperation() {
    m_operationId = newId();
    m_sent.reset();
}

bool RecipeEditorModel::sessionChanged() const {
    return m_store.accessKey() != m_initialAccess;
}

void RecipeEditorModel::loadRecipe() {
    m_rows.clear();
    const Json* format = nullptr;
    for (const Json& each : m_formats)
        if (!m_selected.isEmpty() && jsonTextForm(each.value("id", Json())) == m_selected)
            format = &each;
    // The presence of the key decides, whatever its value. A format without it, or a selected id
    // that matches no format, starts as inheriting.
    m_inherit = !m_selected.isEmpty() && !(format && format->contains("stockRecipe"));
    const Json* own = format ? jsonField(*format, "stockRecipe") : nullptr;
    const Json* general = jsonField(m_product.details, "stockRecipe");
    // The format's own recipe comes first, then the article's, then null. A format that inherits
    // therefore shows the general recipe's rows, locked by rowsEnabled().
    const Json stored = own ? *own : general ? *general : Json();
    try {
        for (const Json& ingredient : stockRecipe(stored))
            m_rows.append(
                Row{jsonTextForm(ingredient["product"]), quantityText(ingredient["milli"].get<qint64>())});
    } catch (const PosException& refusal) {
        m_error = refusal.message();
    }
    // Rows of another recipe must not go out under the id used for the previous one.
    renewOperation();
    Q_EMIT changed();
}

void RecipeEditorModel::loadProducts() {
    QList<Product> candidates;
    try {
        for (const Product& each : CatalogueOperations(m_store).products())
            if (each.id != m_product.id)
                candidates.append(each);
    } catch (...) {
        // Every row then reads "Ingrediente retirado" and nothing can be added.
    }
    // Sorted by name as people read it: the picker may hold hundreds of articles.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Product& a, const Product& b) {
        // Names with equal keys keep the order in which the catalogue gave them, as the sort is
        // stable.
        return searchKey(a.name) < searchKey(b.name);
    });
    m_candidates = std::move(candidates);
    Q_EMIT changed();
}

void RecipeEditorModel::setInherit(bool on) {
    // The rows are only locked, not cleared, so switching this off brings them back as they were.
    // No new id is needed here: save() compares this flag as part of the request.
    m_inherit = on;
    Q_EMIT changed();
}

void RecipeEditorModel::addRow(const QString& productId) {
    if (!canAdd())
        return;
    // One row for each article: choosing it again changes nothing, and the quantity already typed
    // stays.
    for (const Row& row : std::as_const(m_rows))
        if (row.product == productId)
            return;
    m_rows.append(Row{productId, QStringLiteral("1,000")});
    renewOperation();
    Q_EMIT changed();
}

void RecipeEditorModel::removeRow(int index) {
    // The index is the one the button was built with, so it is checked against the rows as they
    // are now.
    if (!rowsEnabled() || index < 0 || index >= m_rows.size())
        return;
    m_rows.removeAt(index);
    renewOperation();
    Q_EMIT changed();
}

QList<Product> RecipeEditorModel::addable() const {
    QList<Product> free;
    for (const Product& candidate : m_candidates) {
        const bool taken = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                       [&candidate](const Row& row) { return row.product == candidate.id; });
        if (!taken)
            free.append(candidate);
    }
    return free;
}

QList<Product> RecipeEditorModel::addableMatching(const QString& text) const {
    QList<Product> found;
    if (text.isEmpty())
        return found;
    for (const Product& candidate : addable()) {
        // The candidates are sorted by name, so the search keeps the first six by name and stops
        // there.
        if (found.size() == maxMatches)
            break;
        if (candidate.name.contains(text, Qt::CaseInsensitive))
            found.append(candidate);
    }
    return found;
}

QString RecipeEditorModel::rowLabel(const QString& productId) const {
    for (const Product& candidate : m_candidates)
        if (candidate.id == productId)
            return candidate.name;
    return QStringLiteral("Ingrediente retirado");
}

// The id is taken by value because it is used after the wait; a reference could outlive the
// caller's string.
QCoro::Task<void> RecipeEditorModel::select(QString formatId) {
    if (formatId == m_selected)
        co_return;
    const QPointer<RecipeEditorModel> self(this);
    // Rows that were only loaded also lead to the question: they are not compared with the stored
    // recipe.
    if (!m_rows.isEmpty()) {
        ConfirmRequest request;
        request.title = QStringLiteral("Cambiar receta");
        request.text = QStringLiteral("Los cambios sin guardar se descartarán. ¿Cambiar de variante?");
        request.yesLabel = QStringLiteral("Cambiar");
        request.noLabel = QStringLiteral("Seguir editando");
        const bool change = co_await m_prompts.confirm(std::move(request));
        if (!self)
            co_return;
        if (!change) {
            // The selection has not moved, but the selector on screen has. The signal makes the
            // view draw it again from m_selected.
            ++m_generation;
            Q_EMIT changed();
            co_return;
        }
    }
    m_selected = formatId;
    // Raised before loadRecipe(), whose changed() is the signal that announces the new selection.
    ++m_generation;
    loadRecipe();
}

QStringList RecipeEditorModel::unstockedIngredients() const {
    AvailabilityMap availability;
    try {
        availability = StockRecipes(m_store).saleAvailability();
    } catch (...) {
        return {}; // the save gives its own sentence
    }
    QStringList names;
    for (const Row& row : m_rows) {
        // Stock is counted only where a bucket was assigned and confirmed. An article no longer in
        // the catalogue gets the store's own refusal.
        const auto entry = availability.constFind(row.product);
        // An ingredient absent from the map is not named. One that is present is named when it is
        // unavailable, or when its reason is unconfirmed even if it counts as available.
        if (entry != availability.cend() &&
            (!entry->available || entry->reason == QLatin1String(availabilityReason::unconfirmed)))
            names.append(rowLabel(row.product));
    }
    return names;
}

QCoro::Task<bool> RecipeEditorModel::save() {
    if (m_saving)
        co_return false;
    if (sessionChanged()) {
        m_error = QStringLiteral("La sesión cambió. Cierra y vuelve a abrir el formulario.");
        Q_EMIT changed();
        co_return false;
    }
    // Every quantity is parsed before anything is sent, so one bad row stops the save with nothing
    // stored.
    Json recipe = Json::array();
    for (const Row& row : std::as_const(m_rows)) {
        const std::optional<qint64> milli = parseStockUnits(row.text);
        if (!milli) {
            m_error = QStringLiteral("Usa cantidades positivas con hasta tres decimales.");
            Q_EMIT changed();
            co_return false;
        }
        recipe.push_back(Json{{"product", row.product.toStdString()}, {"milli", *milli}});
    }
    const std::optional<QString> format =
        m_selected.isEmpty() ? std::nullopt : std::optional<QString>(m_selected);
    // The general recipe has nothing to inherit from, so the flag counts only with a format.
    const bool inherit = format && m_inherit;
    // The warning is skipped when the rows do not take effect or there are none, as then no
    // ingredient of theirs can sell the article out.
    if (!inherit && !m_rows.isEmpty() && !unstockedIngredients().isEmpty()) {
        const QPointer<RecipeEditorModel> self(this);
        ConfirmRequest warning;
        warning.title = QStringLiteral("Saldrá agotado");
        warning.text = QStringLiteral("Mientras sus ingredientes no tengan stock asignado desde Norvan "
                                      "Online, el artículo saldrá agotado.");
        warning.yesLabel = QStringLiteral("Guardar escandallo");
        warning.dismissible = false;
        const bool confirmed = co_await m_prompts.confirm(std::move(warning));
        // The model may have gone while the question was open, so self is tested before any member
        // is used.
        if (!self || !confirmed)
            co_return false;
    }
    // The journal answers a repeated id with what it stored first, so a different request needs
    // an id of its own.
    const Json request{{"recipe", recipe}, {"format", m_selected.toStdString()}, {"inherit", inherit}};
    // Typing a quantity does not renew the id, so the change is caught here. A failed save
    // repeated with the same rows keeps its id; if a row went from "1,000" to "2,000" in between,
    // the requests differ and a new id is made. m_sent is set afterwards because renewOperation()
    // clears it.
    if (m_sent && *m_sent != request)
        renewOperation();
    m_sent = request;
    m_saving = true;
    Q_EMIT changed();
    bool saved = false;
    // No failure leaves this block, so m_saving is always cleared below. Otherwise the controls
    // would stay disabled and the editor would refuse to close.
    try {
        StockRecipes(m_store).saveStockRecipe(m_product.id, recipe, format, inherit, m_operationId);
        saved = true;
    } catch (const PosException& refusal) {
        m_error = refusal.message();
    } catch (...) {
        m_error = QStringLiteral("No se pudo guardar. Conserva el formulario y reintenta.");
    }
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}

} // namespace norvan
