/*
 * Holds the values of a free item and turns them into a FreeItemInput once they pass its checks.
 * Setters for VAT and destination ignore values that were not offered, so these two stay within
 * the choices given. submit() checks the session, then the price, then the name, and the first
 * failure ends it.
 */
#include "presentation/prompts/free_item_model.h"

#include "data/printing/print_job_operations.h"
#include "domain/money.h"
#include "presentation/shell/terminal_access.h"

namespace norvan {

const QList<qint64>& FreeItemModel::vatRates() {
    static const QList<qint64> rates{10, 21, 4, 0};
    return rates;
}

// The price and the destination read m_request, not the parameter, which has been moved from by
// then; this relies on m_request being declared first. Without destinations, value(0) gives an
// empty key.
FreeItemModel::FreeItemModel(FreeItemRequest request, QString accessKey)
    : m_request(std::move(request)), m_accessKey(std::move(accessKey)),
      m_priceText(m_request.price ? editableMoney(*m_request.price) : QString()),
      m_destination(m_request.destinations.value(0)) {}

QString FreeItemModel::title() const {
    QString title = QStringLiteral("Artículo libre · VARIOS");
    if (m_request.quantity >= 2)
        title += QStringLiteral(" · %1 unidades").arg(m_request.quantity);
    return title;
}

void FreeItemModel::setVat(qint64 vat) {
    if (vatRates().contains(vat))
        m_vat = vat;
}

void FreeItemModel::setDestination(const QString& key) {
    if (m_request.destinations.contains(key))
        m_destination = key;
}

QString FreeItemModel::destinationChip(const QString& key) {
    return destinationLabel(key);
}

QStringList FreeItemModel::familyEntries() const {
    QStringList entries{QStringLiteral("No guardar")};
    for (const FreeItemFamily& family : m_request.families)
        entries.append(QStringLiteral("En ") + family.name);
    return entries;
}

// Entry 0 is "No guardar", so families are shifted by one: index 2 picks families[1]. An index out
// of range clears the family too.
void FreeItemModel::chooseFamilyEntry(int index) {
    if (index >= 1 && index <= m_request.families.size())
        m_familyId = m_request.families[index - 1].id;
    else
        m_familyId.reset();
}

bool FreeItemModel::sessionValid() const {
    return TerminalAccess::instance().value() == m_accessKey;
}

std::optional<FreeItemInput> FreeItemModel::submit() {
    if (!sessionValid())
        return std::nullopt;
    const std::optional<qint64> cents = parseCents(m_priceText);
    if (!cents) {
        m_error = QStringLiteral("Usa un precio válido, por ejemplo 2,50.");
        return std::nullopt;
    }
    // A name of spaces counts as empty. That is accepted for a plain sale but not when a family is
    // chosen, as the saved article needs a name.
    const QString name = showsName() ? m_name.trimmed() : QString();
    if (m_familyId && name.isEmpty()) {
        m_error = QStringLiteral("Para guardarlo en la carta escribe el nombre.");
        return std::nullopt;
    }
    return FreeItemInput{name, m_destination, *cents, m_vat, m_request.quantity, m_familyId};
}

} // namespace norvan
