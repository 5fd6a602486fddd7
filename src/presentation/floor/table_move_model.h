#pragma once

#include "presentation/prompts/account_dialog_inputs.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// How a table is drawn on the move page, on its pictograms and in its legend.
enum class MoveTileState { home, free, occupied, joined };

struct MoveTile {
    MoveTileState state = MoveTileState::free;
    bool selected = false;
    QString caption;
};

QColor moveStateColor(MoveTileState state);

// What saving the joined tables did, by table names: "M5 unida a M1.", "M2 separada de M1; queda
// libre."
QString joinOutcome(const QString& home, const QStringList& joined, const QStringList& separated);

// The table move page without widgets: the floor shown, what was chosen and what the page says.
// It changes nothing; its result goes to the caller.
class TableMoveModel {
public:
    explicit TableMoveModel(TableMoveRequest request);

    const TableMoveRequest& request() const { return m_request; }
    TableMoveMode mode() const { return m_request.mode; }
    QString title() const;

    const std::optional<QString>& roomId() const { return m_roomId; }
    void showRoom(const QString& roomId) { m_roomId = roomId; }
    QList<DiningTable> tablesShown() const;
    QList<FloorItem> floorItemsShown() const;

    // The moved account's main table; none in source mode and for a bar account.
    std::optional<QString> homeTableId() const;
    // The open accounts other than the moved one on the table, its own or joined.
    QList<TabOrder> accountsAt(const QString& tableId) const;
    // The open accounts other than the moved one without any table.
    QList<TabOrder> barAccounts() const;
    const TabOrder* target() const;
    QString tableName(const QString& tableId) const;
    MoveTile tile(const DiningTable& table) const;

    const QStringList& joined() const { return m_joined; }
    const std::optional<QString>& chosenTableId() const { return m_chosenTableId; }
    const std::optional<QString>& chosenOrderId() const { return m_chosenOrderId; }
    const QString& hint() const { return m_hint; }

    // A tap on a table. Answers the accounts to choose from when the table has several; the
    // caller asks and hands the answer to `pick` (a dismissed choice changes nothing).
    QList<TabOrder> tap(const QString& tableId);
    void pick(const QString& tableId, const QString& orderId);
    void chooseBar(const QString& orderId);

    QString explanation() const;
    QString confirmLabel() const;
    bool ready() const;
    TableMoveResult result() const;

private:
    // The moved account's own table, or (outside join mode) any table linked to it.
    bool isHome(const QString& tableId) const;
    QString homeName() const;
    QStringList linkedTables() const;

    TableMoveRequest m_request;
    std::optional<QString> m_roomId;
    QStringList m_initialJoined;
    QStringList m_joined;
    std::optional<QString> m_chosenTableId;
    std::optional<QString> m_chosenOrderId;
    QString m_hint;
};

} // namespace norvan
