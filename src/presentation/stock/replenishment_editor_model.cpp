/*
 * Holds the typed content of a shopping-list entry and writes it to the store. The constructor
 * fills the fields from an existing item or from defaults, the view edits them in place, and
 * save() turns them into one ReplenishmentSave. The access key read at construction ties the
 * editor to one session: once the store reports another key, save() returns false and records no
 * error.
 */
#include "presentation/stock/replenishment_editor_model.h"

#include "data/catalogue/replenishment_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/pos_exception.h"

namespace norvan {

const QString ReplenishmentEditorModel::failureSentence =
    QStringLiteral("No se pudo guardar. Tus datos siguen en el formulario.");

// The access key is read through m_request, which works because m_request is declared, and so
// initialised, before m_access. The request must carry a store.
ReplenishmentEditorModel::ReplenishmentEditorModel(ReplenishmentEditorRequest request)
    : m_request(std::move(request)), m_access(m_request.store->accessKey()), m_operationId(newId()) {
    if (const auto& item = m_request.item) {
        name = item->name;
        quantity = QString::number(item->quantity);
        unit = item->unit;
        note = item->note;
        priority = item->priority;
        return;
    }
    name = replenishmentEditorName(m_request);
    quantity = QStringLiteral("1");
    unit = QStringLiteral("unidades");
}

qint64 ReplenishmentEditorModel::readQuantity(const QString& text) {
    bool ok = false;
    // " 12 " gives 12 and "-3" gives -3, while "2,5" and an empty text give 0.
    const qint64 value = text.trimmed().toLongLong(&ok, 10); // refuses what does not fit
    return ok ? value : 0;
}

QString ReplenishmentEditorModel::title() const {
    return replenishmentEditorTitle(m_request);
}

bool ReplenishmentEditorModel::allowed() const {
    return m_request.store->accessKey() == m_access;
}

bool ReplenishmentEditorModel::save() {
    if (m_saving || !allowed())
        return false;
    const Attempt attempt{name, quantity, unit, note, priority};
    // A retry of the same content keeps the id, so the store answers it instead of writing twice.
    if (m_lastAttempt && *m_lastAttempt != attempt)
        m_operationId = newId();
    m_lastAttempt = attempt;
    m_saving = true;
    m_error.reset();

    ReplenishmentSave save;
    if (const auto& item = m_request.item) {
        save.id = item->id;
        // The revision is the one the item had when the editor opened, not one read again now.
        save.revision = item->revision;
    }
    save.name = name;
    save.quantity = readQuantity(quantity);
    save.unit = unit;
    save.note = note;
    save.priority = priority;
    // An item's own product link wins; the request's product is used only when there is none.
    if (m_request.item && m_request.item->productId)
        save.productId = m_request.item->productId;
    else if (m_request.product)
        save.productId = m_request.product->id;
    save.operationId = m_operationId;

    bool saved = false;
    try {
        ReplenishmentOperations(*m_request.store).saveReplenishmentItem(save);
        // If the session changed during the write, the answer is false even though the store call
        // returned normally.
        saved = allowed();
    } catch (const PosException& refusal) {
        if (allowed())
            m_error = refusal.message();
    } catch (...) {
        if (allowed())
            m_error = failureSentence;
    }
    // Reached after success and after either kind of failure, so a refused form can be submitted
    // again.
    m_saving = false;
    return saved;
}

} // namespace norvan
