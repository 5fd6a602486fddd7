/*
 * Works out the sale column as plain data, with no widgets. The caller first picks the configured
 * keys by barProfile, trims them with columnKeys, then turns them into texts, enabled flags and
 * flex weights with saleActionButtons. The weights of that list go to columnHeights, which gives
 * pixel heights in the same order. Nothing is kept between calls, so the same order, keys and
 * flags give the same column.
 */
#include "presentation/sale/action_column.h"

#include "domain/money.h"
#include "domain/ordinary_send.h"

#include <algorithm>

namespace norvan {

// Both tests are needed: an account with no table of its own but with joined tables is still a
// table account.
bool barProfile(const std::optional<TabOrder>& order) {
    return !order || (!order->tableId && order->tables.isEmpty());
}

// Just one of the two keys is dropped, wherever it occurs, and the others keep their configured
// order. The list is taken by value, so the caller's copy stays whole.
QStringList columnKeys(QStringList configured, bool sendsFromTerminal) {
    configured.removeAll(sendsFromTerminal ? QStringLiteral("newRound") : QStringLiteral("send"));
    return configured;
}

bool openBarRoundLine(const OrderLine& line) {
    return !line.voided && !line.negative() && line.servedLocally() && !line.roundStamped();
}

// Checkout comes first and employee and utilities last whatever is configured; the keys in between
// keep the order given. An account with an empty id counts as not stored, which turns off the
// actions that need one.
QList<SaleActionButton> saleActionButtons(const std::optional<TabOrder>& order, const QStringList& keys,
                                          bool lineSelected, bool busy, const QString& employeeName) {
    const bool stored = order && !order->id.isEmpty();
    const qint64 pending = order ? order->pending() : 0;
    QList<SaleActionButton> buttons;
    // At least one cent must be pending to charge. Without a stored account the amount shown is
    // zero.
    buttons.append({QStringLiteral("checkout"), QStringLiteral("Cobrar\n") + money(stored ? pending : 0),
                    stored && pending >= 1 && !busy, 16});
    for (const QString& key : keys) {
        // Enabled starts as stored, so a branch that sets only the text still needs a stored
        // account. A key with no branch gives a button with empty text.
        SaleActionButton button{key, {}, stored, key == QStringLiteral("exit") ? 9 : 10};
        if (key == QStringLiteral("send")) {
            const qint64 units = stored ? ordinarySendUnits(*order) : 0;
            button.text = QStringLiteral("Enviar (") + QString::number(units) + QLatin1Char(')');
            button.enabled = stored && units >= 1;
        } else if (key == QStringLiteral("prebill")) {
            button.text =
                stored && order->billRequested ? billRequestedText(*order) : QStringLiteral("Pre-cuenta");
        } else if (key == QStringLiteral("remove")) {
            button.text = QStringLiteral("Eliminar línea");
            button.enabled = stored && lineSelected;
        } else if (key == QStringLiteral("tables")) {
            button.text = QStringLiteral("Mesas");
            button.enabled = true;
        } else if (key == QStringLiteral("drawer")) {
            button.text = QStringLiteral("Cajón");
            button.enabled = true;
        } else if (key == QStringLiteral("exit")) {
            button.text = QStringLiteral("Salir");
            button.enabled = true;
        } else if (key == QStringLiteral("repeat")) {
            button.text = QStringLiteral("Repetir ronda");
        } else if (key == QStringLiteral("newRound")) {
            button.text = QStringLiteral("Nueva ronda");
            button.enabled =
                stored && std::any_of(order->lines.begin(), order->lines.end(), openBarRoundLine);
        } else if (key == QStringLiteral("split")) {
            button.text = QStringLiteral("Dividir");
        } else if (key == QStringLiteral("discount")) {
            button.text = QStringLiteral("Descuento");
        } else if (key == QStringLiteral("invite")) {
            button.text = QStringLiteral("Invitación");
        } else if (key == QStringLiteral("move")) {
            button.text = QStringLiteral("Cambiar de mesa");
        } else if (key == QStringLiteral("join")) {
            button.text = QStringLiteral("Unir mesas");
            button.enabled = stored && order->tableId.has_value();
        } else if (key == QStringLiteral("moveUnits")) {
            button.text = QStringLiteral("Pasar a otra");
        }
        // Busy is applied after the branches, so it also overrides those that set enabled to true,
        // such as tables or exit.
        button.enabled = button.enabled && !busy;
        buttons.append(button);
    }
    const QString shown = employeeName.isEmpty() ? QStringLiteral("?") : employeeName;
    buttons.append({QStringLiteral("employee"), shown + QStringLiteral("\ncambiar"), !busy, 14});
    buttons.append({QStringLiteral("utilities"), QStringLiteral("Acciones"), !busy, 10});
    return buttons;
}

int columnFlex(const QList<SaleActionButton>& buttons) {
    int flex = 0;
    for (const SaleActionButton& button : buttons)
        flex += button.flex;
    return flex;
}

QList<int> columnHeights(int available, const QList<int>& flexes) {
    constexpr int touch = 62;
    int flex = 0;
    for (int part : flexes)
        flex += part;
    // With 600 px and flexes 16, 10, 14, 10, four buttons take 248 px and 352 are spare. The
    // running sums cut at 112, 183, 281 and 352, so the heights are 174, 133, 160 and 133, again
    // 600. When the minimum does not fit, spare is zero and each button gets 62.
    const int spare = std::max(0, available - touch * int(flexes.size()));
    QList<int> heights;
    int given = 0;
    for (int i = 0; i < flexes.size(); ++i) {
        // Running sums, so the rounding never leaves the last button short or long.
        const int shared =
            flex > 0 ? int(qint64(spare) * (given + flexes.at(i)) / flex) - int(qint64(spare) * given / flex)
                     : 0;
        given += flexes.at(i);
        heights.append(touch + shared);
    }
    return heights;
}

} // namespace norvan
