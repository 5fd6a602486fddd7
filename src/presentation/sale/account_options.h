#pragma once

#include "domain/tab_order.h"
#include "presentation/prompts/account_dialog_inputs.h"
#include "presentation/sale/ticket_rows.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace norvan {

class MainContext;
class SaleHost;
class SaleModel;

// The options of an open account, chosen by key from the sale screen's menu, pills and keys and
// from the floor: tables, guests, discounts, payment corrections, moves and the ways to end it.
// Each asks what it needs, then runs its store calls through the context's `act`.
class AccountOptions : public QObject {
public:
    explicit AccountOptions(SaleModel& sale);

    // An unknown key does nothing.
    QCoro::Task<void> orderAction(TabOrder account, QString key);
    // The entries as a list of big rows; the one chosen runs on the account as it is by then.
    QCoro::Task<void> chooseOption(TabOrder account, QList<AccountMenuEntry> entries);
    // The payment method of a payment of the open shift, put right; true when it was saved.
    QCoro::Task<bool> correctPayment(QString orderId);
    // A discount or an invitation on the whole account, or on one line.
    QCoro::Task<void> reductionForm(TabOrder account, bool invitation,
                                    std::optional<QString> lineId = std::nullopt);
    // The table move page over the screen data, for the account.
    QCoro::Task<std::optional<TableMoveResult>> pickOnFloor(TableMoveMode mode, TabOrder account);
    // The floor's "Cambiar de mesa" ("move") and "Unir mesas" ("join"): the account first.
    QCoro::Task<void> moveFromFloor(QString key);
    // True keeps the account's tariff, false takes the new one; none when cancelled.
    QCoro::Task<std::optional<bool>> keepTariffDialog(QString current, QString next);

private:
    struct InvitationChoice {
        std::optional<QString> lineId; // none: the whole account
        QString description;           // «Invitar toda la cuenta · 30,75 €»
        qint64 amount = 0;
    };
    // What an invitation gives away: the line given (or, asked, the selected one) or the account.
    QCoro::Task<std::optional<InvitationChoice>> invitationChoice(TabOrder account,
                                                                  std::optional<QString> lineId);

    QCoro::Task<void> guests(TabOrder account);
    QCoro::Task<void> allergy(TabOrder account);
    QCoro::Task<void> joinTables(TabOrder account);
    QCoro::Task<void> moveUnits(TabOrder account);
    QCoro::Task<void> move(TabOrder account);
    QCoro::Task<void> writeOff(TabOrder account);
    QCoro::Task<void> cancel(TabOrder account);
    QCoro::Task<void> cancelPlan(TabOrder account);
    QCoro::Task<void> tariff();
    QCoro::Task<void> newTableAccount(TabOrder account);
    // A required reason; none when dismissed.
    QCoro::Task<std::optional<QString>> reason(QString title);
    // The screen and the session the option started under are still there.
    bool still(const QString& accessKey) const;
    bool option(const char* key) const;

    SaleModel& m_sale;
    MainContext& m_context;
    SaleHost& m_host;
};

// The account's main table: its own, else the first joined one; none for a bar account.
std::optional<QString> mainTable(const TabOrder& account);
// The percentage dialog's check: a whole number from 1 to 100.
QString percentError(const QString& text);

} // namespace norvan
