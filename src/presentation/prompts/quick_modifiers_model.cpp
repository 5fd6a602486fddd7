/*
 * Holds the editing state of one order line's note while its modifiers and units are chosen.
 * Whether a chip is chosen is worked out from the note text or the priced list, so typing in the
 * note can light or clear an unpriced chip without any flag to keep in step. The unit count then
 * decides which extras are shared by calculation and which need a manual count. submit() gathers
 * all of it, provided the session key is still the one given at construction.
 */
#include "presentation/prompts/quick_modifiers_model.h"

#include "domain/line_division.h"
#include "domain/money.h"
#include "presentation/shell/terminal_access.h"

#include <algorithm>

namespace norvan {
namespace {

QString textOf(const Json& modifier) {
    const auto found = modifier.find("text");
    return found != modifier.end() && found->is_string() ? toQString(found->get<std::string>()) : QString();
}

// A missing or non-integer `cents` counts as 0, which makes the modifier unpriced: 50 is a price,
// 0.5 is not.
qint64 centsOf(const Json& modifier) {
    const auto found = modifier.find("cents");
    return found != modifier.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

// Where `run` starts as consecutive parts of `parts`; -1 when it is not there.
qsizetype findRun(const QStringList& parts, const QStringList& run) {
    if (run.isEmpty())
        return -1;
    // The bound keeps mid() from returning a shorter slice: with 3 parts and a run of 2, only
    // starts 0 and 1 are tried.
    for (qsizetype start = 0; start + run.size() <= parts.size(); ++start)
        if (parts.mid(start, run.size()) == run)
            return start;
    return -1;
}

} // namespace

// m_request is declared first, so the note and units are read from the request already moved into
// it, not from the emptied parameter. Units start at the whole line, and at 1 for a quantity of
// zero.
QuickModifiersModel::QuickModifiersModel(QuickModifiersRequest request, QString accessKey)
    : m_request(std::move(request)), m_accessKey(std::move(accessKey)), m_note(m_request.line.note),
      m_units(std::max<qint64>(1, m_request.line.quantity)) {}

bool QuickModifiersModel::priced(const Json& modifier) {
    return centsOf(modifier) >= 1;
}

QString QuickModifiersModel::chipText(const Json& modifier) {
    return priced(modifier) ? textOf(modifier) + QStringLiteral(" +") + money(centsOf(modifier))
                            : textOf(modifier);
}

bool QuickModifiersModel::chipChosen(const Json& modifier) const {
    const QString text = textOf(modifier);
    if (priced(modifier))
        return std::any_of(m_priced.cbegin(), m_priced.cend(),
                           [&](const Json& chosen) { return textOf(chosen) == text; });
    // A modifier that holds commas is chosen as the run of its own pieces.
    return findRun(parts(m_note), parts(text)) >= 0;
}

// Priced modifiers are matched by text alone, so two with the same text and different prices share
// one chosen state. Unpriced ones edit the note: with "Sin sal, Poco hecho", toggling "Sin sal"
// leaves "Poco hecho, ".
void QuickModifiersModel::toggle(const Json& modifier) {
    const QString text = textOf(modifier);
    if (priced(modifier)) {
        const auto chosen = std::find_if(m_priced.cbegin(), m_priced.cend(),
                                         [&](const Json& entry) { return textOf(entry) == text; });
        if (chosen != m_priced.cend())
            m_priced.erase(chosen);
        else
            m_priced.append(modifier);
        return;
    }
    QStringList noteParts = parts(m_note);
    const QStringList own = parts(text);
    if (const qsizetype at = findRun(noteParts, own); at >= 0)
        noteParts.remove(at, own.size());
    else
        noteParts.append(own);
    m_note = noteParts.join(QStringLiteral(", "));
    // What is typed next starts a part of its own («Poco hecho, para compartir»).
    if (!m_note.isEmpty())
        m_note += QStringLiteral(", ");
}

QStringList QuickModifiersModel::parts(const QString& note) {
    QStringList pieces;
    for (const QString& piece : note.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces;
}

QList<qint64> QuickModifiersModel::unitChips() const {
    QList<qint64> chips;
    for (qint64 n = 1; n <= std::min(quantity(), kUnitChips); ++n)
        chips.append(n);
    return chips;
}

QString QuickModifiersModel::unitChipText(qint64 units) const {
    return units == quantity() ? QStringLiteral("Todas (%1)").arg(units) : QString::number(units);
}

void QuickModifiersModel::setUnits(qint64 units) {
    m_units = std::clamp<qint64>(units, 1, std::max<qint64>(1, quantity()));
}

std::optional<qint64> QuickModifiersModel::evenShare(const OrderLine& extra) const {
    if (quantity() <= 0)
        return std::nullopt;
    return extraShare(m_request.line, extra, m_units);
}

// The even share is computed from the current units, so these rows must be read again after
// setUnits().
QList<OrderLine> QuickModifiersModel::extraRows() const {
    QList<OrderLine> rows;
    for (const OrderLine& extra : m_request.extras)
        if (!evenShare(extra))
            rows.append(extra);
    return rows;
}

UnitsByLine QuickModifiersModel::extraUnits() const {
    UnitsByLine shares;
    for (const OrderLine& extra : m_request.extras)
        shares.insert(extra.id, evenShare(extra).value_or(manual(extra.id)));
    return shares;
}

bool QuickModifiersModel::sessionValid() const {
    return TerminalAccess::instance().value() == m_accessKey;
}

std::optional<QuickModsResult> QuickModifiersModel::submit() const {
    if (!sessionValid())
        return std::nullopt;
    // Drops the separator that toggle() leaves at the end: "Poco hecho, " is trimmed to "Poco
    // hecho," and then loses its comma. The loop also handles several commas in a row.
    QString note = m_note.trimmed();
    while (note.endsWith(QLatin1Char(',')))
        note = note.chopped(1).trimmed();
    return QuickModsResult{note, m_priced, m_units, extraUnits()};
}

} // namespace norvan
