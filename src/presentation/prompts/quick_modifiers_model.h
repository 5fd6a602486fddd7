#pragma once

#include "presentation/prompts/line_counts.h"

namespace norvan {

// The preparation note of one line with its quick modifiers, without widgets: unpriced modifiers
// are parts of the note, priced ones become extra lines; for a line of several units, how many
// carry the note and which of its extras go with them.
class QuickModifiersModel {
public:
    static constexpr int kNoteLength = 120;
    static constexpr qint64 kUnitChips = 12;

    // `accessKey`: the session's key when the dialog opened; `submit` answers only under it.
    QuickModifiersModel(QuickModifiersRequest request, QString accessKey);

    const QString& accessKey() const { return m_accessKey; }
    QString title() const { return QStringLiteral("Modificar · ") + m_request.line.name; }
    qint64 quantity() const { return m_request.line.quantity; }

    // The chips, one per modifier in the order given.
    const QList<Json>& modifiers() const { return m_request.modifiers; }
    static bool priced(const Json& modifier);
    static QString chipText(const Json& modifier);
    bool chipChosen(const Json& modifier) const;
    void toggle(const Json& modifier);

    const QString& note() const { return m_note; }
    void setNote(const QString& note) { m_note = note; }
    // The note split at commas, trimmed, without empty pieces.
    static QStringList parts(const QString& note);

    qint64 units() const { return m_units; }
    bool showsUnitChips() const { return quantity() > 1; }
    QList<qint64> unitChips() const; // 1 to the smaller of the quantity and 12
    QString unitChipText(qint64 units) const;
    bool showsUnitsRow() const { return quantity() > kUnitChips; }
    bool canFewerUnits() const { return m_units >= 2; }
    bool canMoreUnits() const { return m_units < quantity(); }
    void setUnits(qint64 units);

    const QList<OrderLine>& extras() const { return m_request.extras; }
    // The extras without an even share of the noted units: they get a row of their own.
    QList<OrderLine> extraRows() const;
    static QString extraRowText(const OrderLine& extra) {
        return extra.name + QStringLiteral(": ¿cuántos van con la nota?");
    }
    qint64 manual(const QString& id) const { return m_manual.count(id); }
    bool canLessExtra(const OrderLine& extra) const { return m_manual.canLess(extra.id); }
    bool canMoreExtra(const OrderLine& extra) const { return m_manual.canMore(extra.id, extra.quantity); }
    void lessExtra(const OrderLine& extra) { m_manual.less(extra.id); }
    void moreExtra(const OrderLine& extra) { m_manual.more(extra.id, extra.quantity); }
    // Every extra's units that go with the noted ones.
    UnitsByLine extraUnits() const;

    bool sessionValid() const;
    // Nothing once the session changed.
    std::optional<QuickModsResult> submit() const;

private:
    std::optional<qint64> evenShare(const OrderLine& extra) const;

    QuickModifiersRequest m_request;
    QString m_accessKey;
    QString m_note;
    qint64 m_units;
    QList<Json> m_priced;
    LineCounts m_manual;
};

} // namespace norvan
