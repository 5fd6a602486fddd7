/*
 * Holds an editable copy of the sale-button lists of both profiles and writes them back together.
 * Edits go to the selected profile alone and touch memory, not the store. What a profile would
 * store is worked out from its order and its ticked keys, and comparing that with the list last
 * read or written tells whether something is unsaved.
 */
#include "presentation/configuration/sale_actions_model.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_templates.h"
#include "data/store/pos_store.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"

namespace norvan {

SaleActionsModel::SaleActionsModel(PosStore& store) : m_store(store) {
    const TpvOperations tpv(store);
    for (const SaleActionsProfile profile : {SaleActionsProfile::bar, SaleActionsProfile::tables}) {
        const QStringList current = tpv.saleActionsFor(profile == SaleActionsProfile::bar);
        show(profile, current);
        // Kept exactly as read. show() puts these same keys at the head of the order, so stored()
        // gives them back unchanged and dirty() starts false.
        state(profile).saved = current;
    }
}

void SaleActionsModel::show(SaleActionsProfile profile, const QStringList& visible) {
    ProfileState& shown = state(profile);
    shown.order = visible;
    // Hidden actions go after the visible ones, in label order: with labels A, B, C, D and visible
    // C, A the order becomes C, A, B, D.
    for (const auto& [key, text] : saleActionLabels()) {
        if (!shown.order.contains(key))
            shown.order.append(key);
    }
    shown.visible = visible;
}

QString SaleActionsModel::label(const QString& key) {
    for (const auto& [known, text] : saleActionLabels()) {
        if (known == key)
            return text;
    }
    return key;
}

QString SaleActionsModel::profileLabel(SaleActionsProfile profile) {
    return profile == SaleActionsProfile::bar ? QStringLiteral("Barra / cobro rápido")
                                              : QStringLiteral("Mesas");
}

QString SaleActionsModel::profileKey(SaleActionsProfile profile) {
    return profile == SaleActionsProfile::bar ? QStringLiteral("bar") : QStringLiteral("tables");
}

void SaleActionsModel::setProfile(SaleActionsProfile profile) {
    if (!m_saving)
        m_profile = profile;
}

void SaleActionsModel::setVisible(const QString& key, bool on) {
    if (m_saving)
        return;
    QStringList& visible = state(m_profile).visible;
    if (!on) {
        visible.removeAll(key);
        m_error.reset();
        return;
    }
    if (visible.contains(key))
        return;
    // Checked on adding alone: with eight ticked a ninth is refused, and after unticking one it
    // goes in.
    if (visible.size() >= maxVisible) {
        m_error = pluralForm(maxVisible, u"Cabe ", u"Caben ") + countLabel(maxVisible, u"botón", u"botones") +
                  QStringLiteral(" a la vez. Quita otro antes de añadir «") + label(key) +
                  QStringLiteral("».");
        return;
    }
    visible.append(key);
    m_error.reset();
}

bool SaleActionsModel::canMove(int index, int step) const {
    const qsizetype target = qsizetype(index) + step;
    return !m_saving && index >= 0 && index < order().size() && target >= 0 && target < order().size();
}

void SaleActionsModel::move(int index, int step) {
    if (!canMove(index, step))
        return;
    QStringList& order = state(m_profile).order;
    // takeAt() shortens the list before the insert, so the target index fits both directions: in
    // A, B, C, moving 0 by +1 gives B, A, C, and moving 2 by -1 gives A, C, B.
    order.insert(index + step, order.takeAt(index));
}

void SaleActionsModel::reset() {
    if (!m_saving)
        show(m_profile, builtInSaleActions(m_profile == SaleActionsProfile::bar));
}

QStringList SaleActionsModel::stored(SaleActionsProfile profile) const {
    const ProfileState& shown = state(profile);
    QStringList list;
    for (const QString& key : shown.order) {
        if (shown.visible.contains(key))
            list.append(key);
    }
    return list;
}

bool SaleActionsModel::dirty() const {
    for (const SaleActionsProfile profile : {SaleActionsProfile::bar, SaleActionsProfile::tables}) {
        // Swapping two hidden actions changes the order but not the stored list, so it does not
        // count as a change.
        if (stored(profile) != state(profile).saved)
            return true;
    }
    return false;
}

bool SaleActionsModel::save() {
    if (m_saving)
        return false;
    m_saving = true;
    m_error.reset();
    bool saved = false;
    try {
        TpvOperations(m_store).saveSaleActions(stored(SaleActionsProfile::bar),
                                               stored(SaleActionsProfile::tables));
        // Reached when the write did not throw; after a failure the old lists stay as the base and
        // the changes still count as unsaved.
        for (const SaleActionsProfile profile : {SaleActionsProfile::bar, SaleActionsProfile::tables})
            state(profile).saved = stored(profile);
        saved = true;
    } catch (const PosException& refusal) {
        m_error = refusal.message();
    } catch (...) {
        m_error = QStringLiteral("No se pudo guardar la botonera. Vuelve a intentarlo.");
    }
    m_saving = false;
    return saved;
}

} // namespace norvan
