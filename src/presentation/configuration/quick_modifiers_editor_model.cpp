/*
 * Keeps the quick modifiers of one scope in memory between reading and saving. The scope is a
 * string key that also names its list inside the stored "quickModifiers" option, so load() and
 * save() use it unchanged. m_savedList holds the rows last loaded or saved as compact JSON, and
 * dirty() compares against it. While m_saving is set, changes of scope or rows are refused.
 */
#include "presentation/configuration/quick_modifiers_editor_model.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_templates.h"
#include "data/store/pos_store.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

namespace norvan {
namespace {

// The bar and kitchen scopes must begin with this text. load() cuts off its 12 characters, so
// "destination:barra" asks for the built-in list of "barra".
const QString kDestinationPrefix = QStringLiteral("destination:");

// Gives one entry per array item, even for an item that is not an object, which becomes empty text
// at 0 cents. Text of another type is shown as its JSON, so 5 reads "5"; cents that are not an
// integer stay 0.
QList<QuickModifierEntry> quickModifierEntries(const Json& list) {
    QList<QuickModifierEntry> entries;
    if (!list.is_array())
        return entries;
    for (const Json& item : list) {
        QuickModifierEntry entry;
        if (item.is_object()) {
            const auto text = item.find("text");
            if (text != item.end())
                entry.text =
                    text->is_string() ? toQString(text->get<std::string>()) : toQString(text->dump());
            const auto cents = item.find("cents");
            if (cents != item.end() && cents->is_number_integer())
                entry.cents = cents->get<qint64>();
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace

const QString QuickModifiersEditorModel::barScope = QStringLiteral("destination:barra");
const QString QuickModifiersEditorModel::kitchenScope = QStringLiteral("destination:cocina");
const QString QuickModifiersEditorModel::saved = QStringLiteral("Modificadores guardados.");

QuickModifiersEditorModel::QuickModifiersEditorModel(PosStore& store) : m_store(store), m_scope(barScope) {}

void QuickModifiersEditorModel::open() {
    m_families = CatalogueOperations(m_store).families();
    load();
}

void QuickModifiersEditorModel::load() {
    const Json options = TpvOperations(m_store).tpv();
    const auto all = options.find("quickModifiers");
    const std::string key = m_scope.toStdString();
    // A stored empty list counts as stored, so the built-in modifiers do not return after a user
    // has removed them all and saved.
    if (all != options.end() && all->is_object() && all->contains(key)) {
        m_rows = quickModifierEntries(all->at(key));
    } else if (m_scope.startsWith(kDestinationPrefix)) {
        m_rows = quickModifierEntries(builtInQuickModifiers(m_scope.mid(kDestinationPrefix.size())));
    } else {
        m_rows.clear();
    }
    // Taken from the parsed rows and not from the stored JSON, so values tidied up while reading
    // do not count as a change.
    m_savedList = compactJson(rowsJson());
}

QList<QuickModifiersEditorModel::ScopeChoice> QuickModifiersEditorModel::scopes() const {
    QList<ScopeChoice> choices{{barScope, QStringLiteral("Barra (por defecto)")},
                               {kitchenScope, QStringLiteral("Cocina (por defecto)")}};
    for (const Family& family : m_families)
        choices.append({QStringLiteral("family:") + family.id, QStringLiteral("Familia ") + family.name});
    return choices;
}

void QuickModifiersEditorModel::chooseScope(const QString& key) {
    if (m_saving)
        return;
    m_scope = key;
    load();
}

QString QuickModifiersEditorModel::caption(const QuickModifierEntry& entry) {
    // Zero and negative amounts both count as having no price.
    return entry.cents <= 0 ? QStringLiteral("Sin precio · va a la nota")
                            : QStringLiteral("Suplemento ") + money(entry.cents);
}

void QuickModifiersEditorModel::remove(int index) {
    if (!m_saving && index >= 0 && index < m_rows.size())
        m_rows.removeAt(index);
}

bool QuickModifiersEditorModel::add() {
    if (m_saving)
        return false;
    const QString text = m_text.trimmed();
    const QString typed = m_supplement.trimmed();
    // An empty supplement means 0 cents. Only typed text that parseCents() cannot read leaves no
    // value and is refused.
    const std::optional<qint64> cents = typed.isEmpty() ? std::optional<qint64>(0) : parseCents(typed);
    if (text.isEmpty() || !cents) {
        m_error = QStringLiteral("Escribe el texto y un suplemento válido.");
        return false;
    }
    m_rows.append({text, *cents});
    m_text.clear();
    m_supplement.clear();
    m_error.reset();
    return true;
}

// The key names must match those quickModifierEntries() reads, or saved rows would come back
// empty.
Json QuickModifiersEditorModel::rowsJson() const {
    Json list = Json::array();
    for (const QuickModifierEntry& entry : m_rows)
        list.push_back(Json{{"text", entry.text}, {"cents", entry.cents}});
    return list;
}

bool QuickModifiersEditorModel::dirty() const {
    // Fields are trimmed first, so spaces alone do not count as unsaved input.
    return compactJson(rowsJson()) != m_savedList || !m_text.trimmed().isEmpty() ||
           !m_supplement.trimmed().isEmpty();
}

bool QuickModifiersEditorModel::save() {
    if (m_saving)
        return false;
    // Built once, so the list recorded as saved is exactly the one sent.
    const Json list = rowsJson();
    m_saving = true;
    bool stored = false;
    try {
        TpvOperations(m_store).saveQuickModifiers(m_scope, list);
        m_error.reset();
        // Runs only if the store call did not throw. After a failure the old value stays and
        // dirty() still reports the change.
        m_savedList = compactJson(list);
        stored = true;
    } catch (const PosException& refusal) {
        m_error = refusal.message();
    } catch (...) {
        m_error = QStringLiteral("No se pudo guardar.");
    }
    // Placed after the handlers so that a failed save also unlocks the model.
    m_saving = false;
    return stored;
}

} // namespace norvan
