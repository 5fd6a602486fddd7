/*
 * Decides, without any widget, what the table move page shows and what it answers. The request is
 * kept as given; calls change only the room, the choice, the joined tables and the hint, and the
 * other methods work their answers out afresh from these. In join mode the choice is m_joined,
 * compared with m_initialJoined; in the other modes it is m_chosenTableId and m_chosenOrderId. A
 * caller sends taps to tap(), settles a table with several accounts through pick(), and takes
 * result() once ready() is true.
 */
#include "presentation/floor/table_move_model.h"

#include "domain/money.h"
#include "domain/plural.h"
#include "presentation/shell/theme.h"

#include <algorithm>

namespace norvan {

QColor moveStateColor(MoveTileState state) {
    switch (state) {
    case MoveTileState::home:
        return themeColor(Role::moveHome);
    case MoveTileState::free:
        return themeColor(Role::moveFree);
    case MoveTileState::occupied:
        return themeColor(Role::moveBusy);
    case MoveTileState::joined:
        return themeColor(Role::corrected);
    }
    return {};
}

// Each list that has names gives one sentence, so two empty lists give an empty text. With home
// M1, M5 and M6 joined and M2 separated it reads "M5 + M6 unidas a M1: una sola cuenta. M2
// separada de M1; queda libre."
QString joinOutcome(const QString& home, const QStringList& joined, const QStringList& separated) {
    QStringList sentences;
    if (!joined.isEmpty())
        sentences.append(joined.join(QStringLiteral(" + ")) + QLatin1Char(' ') +
                         pluralForm(joined.size(), u"unida a", u"unidas a") + QLatin1Char(' ') + home +
                         QStringLiteral(": una sola cuenta."));
    if (!separated.isEmpty())
        sentences.append(separated.join(QStringLiteral(" + ")) + QLatin1Char(' ') +
                         pluralForm(separated.size(), u"separada de", u"separadas de") + QLatin1Char(' ') +
                         home + QStringLiteral("; ") +
                         pluralForm(separated.size(), u"queda libre.", u"quedan libres."));
    return sentences.join(QLatin1Char(' '));
}

// Picks the first room to show: that of the account's main table, else the one in the request,
// else the first in the list. Without any of these it stays empty and tablesShown() gives nothing.
TableMoveModel::TableMoveModel(TableMoveRequest request) : m_request(std::move(request)) {
    if (const std::optional<QString> home = homeTableId()) {
        for (const DiningTable& table : std::as_const(m_request.tables)) {
            if (table.id == *home)
                m_roomId = table.roomId;
        }
    }
    if (!m_roomId)
        m_roomId = m_request.roomId;
    if (!m_roomId && !m_request.rooms.isEmpty())
        m_roomId = m_request.rooms.first().id;
    // Home is taken out because m_joined holds only the tables beyond it; explanation() puts home
    // in front itself. m_initialJoined then stays unchanged, as the measure of what was added or
    // separated.
    m_initialJoined = linkedTables();
    if (const std::optional<QString> home = homeTableId())
        m_initialJoined.removeAll(*home);
    m_joined = m_initialJoined;
}

QString TableMoveModel::title() const {
    switch (mode()) {
    case TableMoveMode::join:
        return QStringLiteral("Unir mesas");
    case TableMoveMode::units:
        return QStringLiteral("Pasar consumiciones a otra cuenta");
    case TableMoveMode::source:
        if (m_request.followUp == QStringLiteral("join"))
            return QStringLiteral("Unir mesas");
        break;
    case TableMoveMode::move:
        break;
    }
    return QStringLiteral("Cambiar de mesa");
}

QList<DiningTable> TableMoveModel::tablesShown() const {
    QList<DiningTable> shown;
    for (const DiningTable& table : m_request.tables) {
        if (m_roomId && table.roomId == *m_roomId)
            shown.append(table);
    }
    return shown;
}

QList<FloorItem> TableMoveModel::floorItemsShown() const {
    QList<FloorItem> shown;
    for (const FloorItem& item : m_request.floorItems) {
        if (m_roomId && item.roomId == *m_roomId)
            shown.append(item);
    }
    return shown;
}

// The main table comes first, as homeTableId() takes the first entry. An id repeated in tables is
// added once: main M1 with tables M1 and M2 gives M1, M2. Source mode gives none, since the
// account is still to be chosen.
QStringList TableMoveModel::linkedTables() const {
    QStringList linked;
    if (!m_request.order || mode() == TableMoveMode::source)
        return linked;
    if (m_request.order->tableId)
        linked.append(*m_request.order->tableId);
    for (const QString& id : m_request.order->tables) {
        if (!linked.contains(id))
            linked.append(id);
    }
    return linked;
}

// An account without a main table but with linked ones takes the first of those as its home.
std::optional<QString> TableMoveModel::homeTableId() const {
    const QStringList linked = linkedTables();
    return linked.isEmpty() ? std::nullopt : std::optional<QString>(linked.first());
}

bool TableMoveModel::isHome(const QString& tableId) const {
    if (homeTableId() == tableId)
        return true;
    // A table joined to the moved account is no destination and not free: it is drawn as its own.
    return mode() != TableMoveMode::join && linkedTables().contains(tableId);
}

// The moved account is left out, so its own linked tables count as having no account here; in join
// mode tap() needs this to let them be toggled.
QList<TabOrder> TableMoveModel::accountsAt(const QString& tableId) const {
    QList<TabOrder> accounts;
    for (const TabOrder& order : m_request.orders) {
        if (m_request.order && order.id == m_request.order->id)
            continue;
        if (order.tableId == tableId || order.tables.contains(tableId))
            accounts.append(order);
    }
    return accounts;
}

QList<TabOrder> TableMoveModel::barAccounts() const {
    QList<TabOrder> accounts;
    for (const TabOrder& order : m_request.orders) {
        if (m_request.order && order.id == m_request.order->id)
            continue;
        if (!order.tableId && order.tables.isEmpty())
            accounts.append(order);
    }
    return accounts;
}

// Points into m_request.orders, so use it only while the model lives. Null means that no account
// is chosen, as with a free table, or that its id is not in the list.
const TabOrder* TableMoveModel::target() const {
    if (!m_chosenOrderId)
        return nullptr;
    for (const TabOrder& order : m_request.orders) {
        if (order.id == *m_chosenOrderId)
            return &order;
    }
    return nullptr;
}

QString TableMoveModel::tableName(const QString& tableId) const {
    for (const DiningTable& table : m_request.tables) {
        if (table.id == tableId)
            return table.name;
    }
    // An unknown id falls back to the account's label; this is how a bar account, which has no
    // home table, gets a name in homeName().
    return m_request.order ? m_request.order->label : QString();
}

QString TableMoveModel::homeName() const {
    return tableName(homeTableId().value_or(QString()));
}

MoveTile TableMoveModel::tile(const DiningTable& table) const {
    MoveTile tile;
    const QList<TabOrder> accounts = accountsAt(table.id);
    const bool join = mode() == TableMoveMode::join;
    // In join mode no tile is selected; the joined state marks the choice instead. Elsewhere a
    // chosen account must also sit at this table, or the tile stays plain.
    if (!join && m_chosenTableId == table.id) {
        tile.selected =
            !m_chosenOrderId || std::any_of(accounts.begin(), accounts.end(),
                                            [this](const TabOrder& o) { return o.id == *m_chosenOrderId; });
    }
    // Home is tested first: the moved account is missing from accountsAt(), so its table would
    // otherwise pass for free.
    if (isHome(table.id)) {
        tile.state = MoveTileState::home;
        tile.caption = QStringLiteral("Esta mesa");
    } else if (join && m_joined.contains(table.id)) {
        tile.state = MoveTileState::joined;
        tile.caption = QStringLiteral("Unida");
    } else if (!accounts.isEmpty()) {
        tile.state = MoveTileState::occupied;
        // A joined table's amount is its main table's: told once, there.
        qint64 pending = 0;
        bool own = false;
        std::optional<QString> mainTable;
        // An account whose main table is another one adds nothing here. Two accounts of the
        // table's own with 500 and 700 pending sum to 1200; a table with only a joined account of
        // M1 shows "Unida a M1".
        for (const TabOrder& order : accounts) {
            if (order.tableId && *order.tableId != table.id) {
                mainTable = order.tableId;
                continue;
            }
            own = true;
            pending += order.pending();
        }
        tile.caption =
            own || !mainTable ? money(pending) : QStringLiteral("Unida a ") + tableName(*mainTable);
    } else {
        tile.state = MoveTileState::free;
        tile.caption = QStringLiteral("Libre");
    }
    return tile;
}

// Each tap starts with an empty hint, so an old one goes even when the tap only chooses. In join
// mode a tap toggles the table and returns at once. In the others a single account is picked here,
// while several are returned and the earlier choice stands until pick() is called.
QList<TabOrder> TableMoveModel::tap(const QString& tableId) {
    m_hint.clear();
    if (mode() != TableMoveMode::source && isHome(tableId)) {
        m_hint = QStringLiteral("Esta es la mesa de la cuenta. Toca otra.");
        return {};
    }
    const QList<TabOrder> accounts = accountsAt(tableId);
    const QString name = tableName(tableId);
    switch (mode()) {
    case TableMoveMode::source:
        if (accounts.isEmpty())
            m_hint = name + QStringLiteral(" está libre. Toca una mesa con cuenta.");
        break;
    // A table with another account is refused, because joining shares one account and does not
    // merge two.
    case TableMoveMode::join:
        if (!accounts.isEmpty())
            m_hint = name + QStringLiteral(
                                " tiene su propia cuenta. Para juntar las cuentas usa «Cambiar de mesa».");
        else if (m_joined.contains(tableId))
            m_joined.removeAll(tableId);
        else
            m_joined.append(tableId);
        return {};
    case TableMoveMode::move:
    case TableMoveMode::units:
        // A free table is a destination of its own: the account or the units open it.
        if (accounts.isEmpty()) {
            m_chosenTableId = tableId;
            // An account left from an earlier tap would otherwise remain the target.
            m_chosenOrderId.reset();
        }
        break;
    }
    if (accounts.size() == 1)
        pick(tableId, accounts.first().id);
    return accounts.size() > 1 ? accounts : QList<TabOrder>();
}

void TableMoveModel::pick(const QString& tableId, const QString& orderId) {
    m_chosenTableId = tableId;
    m_chosenOrderId = orderId;
}

void TableMoveModel::chooseBar(const QString& orderId) {
    m_hint.clear();
    // A bar account has no table, so a table tapped before must not stay selected beside it.
    m_chosenTableId.reset();
    m_chosenOrderId = orderId;
}

QString TableMoveModel::explanation() const {
    const TabOrder* chosen = target();
    const QString home = homeName();
    switch (mode()) {
    case TableMoveMode::move:
        if (chosen) {
            // The amounts are added before they are formatted: 1200 moved and 850 there give
            // money(2050).
            const qint64 moved = m_request.order ? m_request.order->pending() : 0;
            return QStringLiteral("Se juntan las dos cuentas en ") + chosen->label + QStringLiteral(": ") +
                   money(moved) + QStringLiteral(" + ") + money(chosen->pending()) + QStringLiteral(" = ") +
                   money(moved + chosen->pending()) + QStringLiteral(". ") + home +
                   QStringLiteral(" queda libre.");
        }
        if (m_chosenTableId)
            return QStringLiteral("La cuenta de ") + home + QStringLiteral(" pasa a ") +
                   tableName(*m_chosenTableId) + QStringLiteral(". ") + home +
                   QStringLiteral(" queda libre.");
        return QStringLiteral("Toca la mesa a la que se cambian. Si tiene cuenta, se juntan las dos.");
    case TableMoveMode::join: {
        if (m_joined.isEmpty())
            return QStringLiteral("Toca las mesas libres que quieras juntar con ") + home +
                   QStringLiteral(". Toca una unida para separarla.");
        QStringList names{home};
        for (const QString& id : m_joined)
            names.append(tableName(id));
        return names.join(QStringLiteral(" + ")) + QStringLiteral(": una sola cuenta para todas.");
    }
    case TableMoveMode::units:
        if (chosen)
            return QStringLiteral("En el siguiente paso eliges qué pasa de ") + home + QStringLiteral(" a ") +
                   chosen->label + QStringLiteral(".");
        if (m_chosenTableId) {
            const QString table = tableName(*m_chosenTableId);
            return QStringLiteral("En el siguiente paso eliges qué pasa de ") + home + QStringLiteral(" a ") +
                   table + QStringLiteral(". ") + table +
                   QStringLiteral(" está libre: abre su cuenta con ello.");
        }
        return QStringLiteral("Toca la mesa, libre o con cuenta, o la cuenta de barra que recibe las "
                              "consumiciones.");
    case TableMoveMode::source:
        if (chosen)
            return QStringLiteral("Paso 1 de 2 · ") + chosen->label + QStringLiteral(" (") +
                   money(chosen->pending()) + QStringLiteral("). Pulsa «Siguiente» para elegir el destino.");
        return m_request.followUp == QStringLiteral("join")
                   ? QStringLiteral("Paso 1 de 2 · Toca la mesa que tiene la cuenta.")
                   : QStringLiteral("Paso 1 de 2 · Toca la mesa que se cambia.");
    }
    return {};
}

QString TableMoveModel::confirmLabel() const {
    switch (mode()) {
    case TableMoveMode::move:
        if (target())
            return QStringLiteral("Juntar cuentas");
        // Named after the account's own table it read as if that were the destination.
        if (!m_chosenTableId)
            return QStringLiteral("Elige la mesa");
        return QStringLiteral("Cambiar a ") + tableName(*m_chosenTableId);
    case TableMoveMode::join: {
        // Only taking tables apart says so: «Guardar mesas unidas» read as joining them again.
        QStringList separated;
        for (const QString& id : m_initialJoined)
            if (!m_joined.contains(id))
                separated.append(tableName(id));
        const bool added = std::any_of(m_joined.begin(), m_joined.end(),
                                       [this](const QString& id) { return !m_initialJoined.contains(id); });
        // With M2 and M3 joined at first, leaving only M2 gives "Separar M3", leaving none gives
        // "Separar 2 mesas", and swapping M3 for M5 keeps the general text.
        if (separated.isEmpty() || added)
            return QStringLiteral("Guardar mesas unidas");
        if (separated.size() == 1)
            return QStringLiteral("Separar ") + separated.first();
        return QStringLiteral("Separar ") + QString::number(separated.size()) + QStringLiteral(" mesas");
    }
    case TableMoveMode::units:
        return QStringLiteral("Elegir consumiciones");
    case TableMoveMode::source:
        return QStringLiteral("Siguiente");
    }
    return {};
}

bool TableMoveModel::ready() const {
    switch (mode()) {
    case TableMoveMode::move:
        return m_chosenTableId || m_chosenOrderId;
    case TableMoveMode::join:
        // Ready only when the tables differ from the first ones. Sizes alone would miss a swap of
        // M2 for M3; order does not count, so taking M2 apart and joining it again leaves nothing
        // to save.
        return m_joined.size() != m_initialJoined.size() ||
               !std::all_of(m_initialJoined.begin(), m_initialJoined.end(),
                            [this](const QString& id) { return m_joined.contains(id); });
    case TableMoveMode::units:
        return m_chosenTableId || m_chosenOrderId;
    case TableMoveMode::source:
        return m_chosenOrderId.has_value();
    }
    return false;
}

TableMoveResult TableMoveModel::result() const {
    TableMoveResult result;
    // In join mode the answer is the full new list without home, not the differences; an empty
    // list means that no table remains joined.
    if (mode() == TableMoveMode::join) {
        result.joined = m_joined;
        return result;
    }
    result.tableId = m_chosenTableId;
    result.orderId = m_chosenOrderId;
    return result;
}

} // namespace norvan
