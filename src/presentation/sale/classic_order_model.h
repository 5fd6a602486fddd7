#pragma once

#include "domain/tab_order.h"
#include "presentation/sale/ticket_rows.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// What the classic order panel needs to know beside the account.
struct ClassicPanelInputs {
    bool busy = false;
    bool signedIn = true;
    bool sendsFromTerminal = false;        // comandasOrdenador
    int quantity = 1;                      // the next tap's multiplier
    qint64 pendingGuests = 0;              // guests of an account not stored yet
    QString tariffName;                    // the effective tariff's display name; its id when empty
    std::optional<QString> selectedLineId; // the line the waiter chose; else the last live line
};

// One entry of the line list: a caption over a round, or a line with what its rows show.
struct ClassicLineEntry {
    std::optional<QString> caption;
    QString lineId;
    bool modifier = false;
    QString name;
    bool voided = false;
    qint64 amount = 0;
    QString note;
    QString options;
    QString allergens;
    bool extraRound = false;
    QString seatText;
    QString courseText;
    bool courseEnabled = false;
    qint64 quantity = 0;
    QString status;
    quint32 statusColor = 0;
    bool selected = false; // the one line that shows its controls
    QString detail;        // what the row says under its name beside the status, in order
};

// The classic order panel of one account, without widgets: its header, lines, totals and buttons
// and which of them may be used now.
class ClassicOrderModel {
public:
    ClassicOrderModel(TabOrder account, ClassicPanelInputs inputs);

    const TabOrder& account() const { return m_account; }
    bool stored() const { return !m_account.id.isEmpty(); }
    bool busy() const { return m_inputs.busy; }
    bool signedIn() const { return m_inputs.signedIn; }

    // "Opciones de cuenta": empty for an account not stored yet.
    QList<AccountMenuEntry> menu() const;
    QString tariffLine() const;
    QString guestsText() const;
    bool allergyShown() const { return stored(); }
    // The recorded allergy as the account shows it at all times; none without one.
    std::optional<QString> allergyText() const;
    QString multiplierText() const;
    bool newRoundShown() const;
    bool newRoundEnabled() const;
    bool repeatShown() const { return stored(); }
    QList<qint64> marchCourses() const;
    std::optional<QString> paidText() const;

    QList<ClassicLineEntry> entries() const;
    const OrderLine* line(const QString& lineId) const;
    // The selected line's menu beside its units and note: the same entries in one order for every
    // line, one that does not apply now disabled.
    QList<AccountMenuEntry> lineMenu(const ClassicLineEntry& entry) const;

    QString itemCountText() const;
    QString pendingText() const;
    // "Enviar (n)", shown only when the terminal sends the orders.
    std::optional<QString> sendText() const;
    bool sendEnabled() const;
    bool chargeEnabled() const;
    QString preBillText() const;
    bool preBillEnabled() const { return !busy(); }

private:
    TabOrder m_account;
    ClassicPanelInputs m_inputs;
};

// The status chip of a line and its background (ARGB).
QString classicLineStatus(const TabOrder& account, const OrderLine& line);
quint32 classicLineStatusColor(const OrderLine& line);

// The course chooser's labels, for the courses 0 to 5.
QStringList courseLabels();
// The seat chooser's labels: "Compartido", then a seat for each guest (12 without guests).
QStringList seatLabels(qint64 guests);

} // namespace norvan
