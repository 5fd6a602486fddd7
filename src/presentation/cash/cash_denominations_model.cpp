/*
 * Keeps the units of each denomination and edits those of the selected one as decimal text. key()
 * turns the current number into text, changes it and stores it only if it parses within range, so
 * m_units always holds usable numbers. select() makes the next digit replace the old units, and
 * the total is recomputed from m_units whenever it is asked for.
 */
#include "presentation/cash/cash_denominations_model.h"

#include "presentation/cash/cash_amount_model.h"

#include "domain/money.h"
#include "presentation/shell/terminal_access.h"

namespace norvan {

CashDenominationsModel::CashDenominationsModel(CashCountRequest request, QString accessKey)
    : m_request(std::move(request)), m_accessKey(std::move(accessKey)) {
    // Filling in the zeros here lets select() reject unknown denominations by lookup.
    for (const qint64 denomination : cashDenominations())
        m_units.insert(denomination, 0);
}

bool CashDenominationsModel::sessionValid() const {
    return TerminalAccess::instance().value() == m_accessKey;
}

void CashDenominationsModel::key(const QString& key) {
    if (!sessionValid())
        return;
    QString text = QString::number(m_units.value(m_selected));
    if (key == QStringLiteral("C")) {
        text = QStringLiteral("0");
    } else if (key == QStringLiteral("←")) {
        // The last digit becomes "0" rather than empty text, which would not parse and would leave
        // the old units.
        if (m_replaceNext || text.size() == 1)
            text = QStringLiteral("0");
        else
            text.chop(1);
    } else if (key.size() == 1 && key.at(0).isDigit()) {
        if (m_replaceNext || text == QStringLiteral("0"))
            text.clear();
        text += key;
    } else {
        return;
    }
    bool ok = false;
    const qint64 units = text.toLongLong(&ok);
    // A digit that overshoots is dropped: 12345 followed by 6 would be 123456, above 100000, so
    // 12345 stays.
    if (ok && units >= 0 && units <= maxUnits)
        m_units[m_selected] = units;
    m_replaceNext = false;
}

void CashDenominationsModel::select(qint64 denomination) {
    if (!m_units.contains(denomination))
        return;
    m_selected = denomination;
    m_replaceNext = true;
}

std::optional<DenominationCount> CashDenominationsModel::submit() const {
    if (!sessionValid())
        return std::nullopt;
    return m_units;
}

QString CashDenominationsModel::summary() const {
    if (!m_request.expected)
        return QStringLiteral("Arqueo sin mostrar el saldo esperado");
    return countAgainstDrawer(*m_request.expected, total(), u"\n");
}

QString CashDenominationsModel::totalLine() const {
    return QStringLiteral("Contado: ") + money(total());
}

QString CashDenominationsModel::hint() const {
    return QStringLiteral("Selecciona ") + money(m_selected) + QStringLiteral(" y escribe sus unidades");
}

} // namespace norvan
