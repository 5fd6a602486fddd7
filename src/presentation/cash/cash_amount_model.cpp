/*
 * Turns keypad presses into the text of a euro amount, and that text into a CashCountInput. Keys,
 * the last float and a count by denominations all write the same buffer, which amount() parses on
 * demand, so the display, the comparison with the drawer and the accept read one source. Once the
 * terminal's access key differs from the one given at construction, those writes are ignored and
 * submit() answers none.
 */
#include "presentation/cash/cash_amount_model.h"

#include "domain/money.h"
#include "presentation/shell/terminal_access.h"

namespace norvan {
namespace {

// In cents, so 1.000.000,00 is the largest amount submit() takes.
constexpr qint64 kMaxCents = 100000000;
constexpr int kMaxLength = 12;

} // namespace

// The difference is counted minus reference: 95,00 counted against 100,00 gives -5,00, so a
// shortfall is negative.
QString countAgainstDrawer(qint64 reference, qint64 counted, QStringView separator) {
    return QStringLiteral("Esperado en el cajón ahora: ") + money(reference) + separator.toString() +
           QStringLiteral("Diferencia: ") + money(counted - reference);
}

// An opening starts blank and not entered, so it must be typed even when it is 0; a count starts
// from its initial amount or zero and can be accepted untouched.
CashAmountModel::CashAmountModel(CashAmountRequest request, QString accessKey)
    : m_request(std::move(request)), m_accessKey(std::move(accessKey)),
      m_buffer(m_request.openingFund ? QString() : editableMoney(m_request.initial.value_or(0))),
      m_entered(!m_request.openingFund) {}

bool CashAmountModel::sessionValid() const {
    return TerminalAccess::instance().value() == m_accessKey;
}

void CashAmountModel::key(const QString& key) {
    if (!sessionValid())
        return;
    m_error.clear();
    m_entered = true;
    // The amount is about to be typed by hand, so the units may no longer add up to it.
    m_units.clear();
    if (key == QStringLiteral("C")) {
        m_buffer.clear();
        m_replaceNext = false;
        return;
    }
    if (key == QStringLiteral("←")) {
        // A prefilled amount goes whole; typed text loses one character.
        if (m_replaceNext)
            m_buffer.clear();
        else
            m_buffer.chop(1);
        m_replaceNext = false;
        return;
    }
    if (m_replaceNext)
        m_buffer.clear();
    m_replaceNext = false;
    // Looked up after the clearing above, so it refers to the text the key is added to.
    const qsizetype comma = m_buffer.indexOf(QLatin1Char(','));
    if (key == QStringLiteral(",")) {
        if (comma < 0)
            m_buffer += m_buffer.isEmpty() ? QStringLiteral("0,") : QStringLiteral(",");
        return;
    }
    if (key.size() != 1 || !key.at(0).isDigit())
        return;
    // Two decimals at most: "12,3" takes a 4, then "12,34" refuses further digits.
    if (m_buffer.size() < kMaxLength && (comma < 0 || m_buffer.size() - comma - 1 < 2))
        m_buffer += key;
}

void CashAmountModel::useLastOpening() {
    if (!sessionValid() || !m_request.lastOpening)
        return;
    m_buffer = editableMoney(*m_request.lastOpening);
    m_replaceNext = true;
    m_entered = true;
    m_error.clear();
}

void CashAmountModel::useCount(const DenominationCount& units) {
    if (!sessionValid())
        return;
    m_buffer = editableMoney(CashOperations::countedCash(units));
    m_units = units;
    m_replaceNext = true;
    m_entered = true;
    m_error.clear();
}

std::optional<qint64> CashAmountModel::amount() const {
    return parseCents(m_buffer);
}

std::optional<CashCountInput> CashAmountModel::submit() {
    if (!sessionValid())
        return std::nullopt;
    if (!m_entered || m_buffer.isEmpty()) {
        m_error = QStringLiteral("Indica el fondo inicial. Escribe 0 si empiezas sin efectivo.");
        return std::nullopt;
    }
    const std::optional<qint64> cents = amount();
    if (!cents || *cents < 0 || *cents > kMaxCents) {
        m_error = QStringLiteral("Escribe un importe válido, por ejemplo 50,00.");
        return std::nullopt;
    }
    // The answer carries either the units or the total, with the other left empty.
    if (!m_units.isEmpty())
        return CashCountInput{m_units, std::nullopt};
    return CashCountInput{{}, *cents};
}

QString CashAmountModel::display() const {
    if (m_request.openingFund && m_buffer.isEmpty())
        return QStringLiteral("Indica el fondo inicial");
    return (m_buffer.isEmpty() ? QStringLiteral("0") : m_buffer) + QStringLiteral(" €");
}

QString CashAmountModel::referenceLine() const {
    if (!m_request.reference || m_request.openingFund)
        return QString();
    // Text that does not parse is compared as 0 counted.
    return countAgainstDrawer(*m_request.reference, amount().value_or(0));
}

QString CashAmountModel::lastOpeningLabel() const {
    if (!m_request.lastOpening || (!m_request.openingFund && *m_request.lastOpening == 0))
        return QString();
    return QStringLiteral("Usar último fondo: ") + money(*m_request.lastOpening);
}

} // namespace norvan
