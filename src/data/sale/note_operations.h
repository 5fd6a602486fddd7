#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// A preparation note for some units of a line: what the caller saw of the line and, for extras
// on only some of its units, how many of each go with the noted units (by extra line id).
struct UnitNote {
    QString orderId{};
    QString lineId{};
    qint64 units = 1;
    QString note{};
    QString operationId{};
    std::optional<qint64> expectedQuantity{};
    std::optional<QMap<QString, qint64>> extraUnits{};
};

// Notes for the kitchen: on some units of a line (which then leave for a row of their own, with
// their extras) and on the whole account. Units a kitchen or bar already has get a notice.
class NoteOperations {
public:
    explicit NoteOperations(PosStore& store) : m_store(store) {}

    // Returns the id of the line that carries the note: the same line, or the one split off.
    QString noteUnits(const UnitNote& request);
    // Trimmed, without empty ones or repeats; at most 8 of at most 80 characters each.
    void setAccountNotes(const QString& orderId, const QStringList& notes, const QString& operationId);

private:
    PosStore& m_store;
};

} // namespace norvan
