#pragma once

#include "domain/ordinary_send.h"
#include "domain/product.h"
#include "domain/receipt.h"
#include "domain/tab_order.h"
#include "presentation/prompts/payment_input.h"
#include "presentation/prompts/sale_dialog_inputs.h"
#include "presentation/sale/checkout_rules.h"
#include "presentation/shell/main_context.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class SaleHost;
class SaleModel;
struct OneOffAuthorization;

// Prints the preparation tickets a send queued for the account; any destination left unprinted
// makes it a refusal, and so does paper of the step that no route takes (`unrouted`, from
// `unroutedSince`): the step is written, but nothing may say it reached.
QCoro::Task<void> flushPreparation(MainContext& context, QString orderId, QStringList unrouted = {});
// The account's jobs that no route takes, queued since `before` (PrintJobOperations::unroutedJobs)
// was read.
QStringList unroutedSince(PosStore& store, const QString& orderId, const QStringList& before);

// What a pre-bill's print says: what its printer answered, or that it was cancelled.
QString preBillNotice(bool printed, const QString& delivery);

// The courses before `course` (drinks aside) with units not sent yet, in course order.
QList<qint64> unsentCoursesBefore(const TabOrder& account, qint64 course);
// The question's text before a course is marched ahead of `earlier` ones still unsent: what of them
// waits (a whole course, or the units added to one already sent) and the preparers that will receive
// the marched course first, from the destinations of its unsent lines.
QString marchAheadText(const TabOrder& account, qint64 course, const QList<qint64>& earlier);
// Whether every earlier course went in part, so only units added since wait.
bool marchAheadOfNewUnitsOnly(const TabOrder& account, const QList<qint64>& earlier);

// The touch sale's keypad, actions column and charging road, without widgets: sending to
// preparation, the pre-bill, the drawer, leaving the sale, the checkout with its drawer pulse and
// the receipt print, and what follows a stored receipt.
class SaleFlows : public QObject {
public:
    explicit SaleFlows(SaleModel& sale);

    // Keypad: a digit or ",", and the function keys ("C" empties the typed number).
    void digit(const QString& key);
    QCoro::Task<void> function(QString key);
    void toggleNegative();
    // VARIOS: an item typed at the till, on the current account or a new one.
    QCoro::Task<void> freeItem();
    // Preparation notes and priced modifiers for some units of a stored account's line.
    QCoro::Task<void> lineNotes(TabOrder order, OrderLine line);
    QCoro::Task<void> accountNotes(TabOrder order);
    // The negative tap: units of the product taken off the stored account, with a reason.
    QCoro::Task<void> negative(Product product);

    // "Eliminar línea": unsent units leave at once, sent ones through the void flow.
    QCoro::Task<void> removeLine(TabOrder order, OrderLine line);
    // Units removed or voided with a reason, refunding an advance they took below the paid amount.
    // The classic panel always asks the units, names sent units alike and shows a closing receipt.
    QCoro::Task<void> voidFlow(TabOrder order, OrderLine line, bool classic = false);
    // The classic panel's line buttons: "seat", "discount", "invite" and "price".
    QCoro::Task<void> lineAction(TabOrder order, OrderLine line, QString key);
    // Units added to a line, as the keypad's +1 and the classic panel's "Añadir" do.
    QCoro::Task<void> addUnits(TabOrder order, OrderLine line, qint64 delta);
    // The classic panel's "Pase" button.
    QCoro::Task<void> chooseCourse(TabOrder order, OrderLine line);
    // Units added or removed before they are sent, with the extras that leave with them.
    QCoro::Task<void> adjustQuantity(TabOrder order, OrderLine line, qint64 delta);
    // Extra line id → units leaving with `units` of the line; none when cancelled or the session
    // changed.
    QCoro::Task<std::optional<UnitsByLine>> quantityExtras(TabOrder order, OrderLine line, qint64 units);
    // After a quantity increase on `before`: the units written as a line of their own are chosen.
    void followNewQuantityLine(const TabOrder& before);

    QCoro::Task<void> send(QString orderId);
    // On leaving the sale: unsent units go to preparation, or the open bar round closes.
    QCoro::Task<void> autoSend();
    QCoro::Task<void> leaveToFloor();
    QCoro::Task<void> exit();
    // `alwaysPrint`: the classic panel prints whatever the pre-bill option says.
    QCoro::Task<void> preBill(QString orderId, bool alwaysPrint = false);
    QCoro::Task<void> drawer();
    bool drawerBusy() const { return m_drawerBusy; }
    QCoro::Task<void> marchCourse(QString orderId, qint64 course);

    // `splitFrom`: the account these units were split off; the screen goes back to it after the
    // charge while it still has something to pay. `sendUnsent`: whether the payment sends what
    // «Enviar» would, when already asked (a split account's units are the first one's). Held
    // courses are asked for apart, by a payment that closes the account.
    QCoro::Task<void> checkout(TabOrder order, QString splitFrom = {}, std::optional<bool> sendUnsent = {});
    QCoro::Task<void> divideAccount(TabOrder order, bool sendUnsent = true);
    // The whole account at 0 € as one employee's consumption, then the after-charge step.
    QCoro::Task<void> staffConsumption(TabOrder order);
    // Inside an operation, after a payment with cash; never fails.
    QCoro::Task<void> cashDrawerAfterPayment(QString orderId, qint64 cash, std::optional<Receipt> receipt);
    QCoro::Task<void> receiptDialog(Receipt receipt);
    // One print inside an operation; only a missing permission leaves it. `printed`, when given, is
    // set once the ticket was handed to a printer.
    QCoro::Task<void> printReceiptWithChoice(Receipt receipt, bool reprint = false,
                                             const OneOffAuthorization* authorization = nullptr,
                                             std::shared_ptr<bool> printed = {});
    // The receipt-printing policy, then the terminal's destination after a charge.
    QCoro::Task<void> afterReceipt(Receipt receipt, std::optional<bool> printRequested = std::nullopt,
                                   QString splitFrom = {});

    const DrawerHandled& drawerHandled() const { return m_drawerHandled; }
    // The store calls of one confirmed payment; `receipt` gets the closing receipt. The payment, a
    // part too, sends what «Enviar» would send first unless `sendUnsent` is false (it was served
    // already); one that closes the account does with its held courses what `held` says.
    MainContext::Operation paymentOperation(QString orderId, PaymentInput input, QString partialNotice,
                                            bool withLabel, std::shared_ptr<std::optional<Receipt>> receipt,
                                            bool sendUnsent = true, HeldAtClose held = HeldAtClose::fire);

private:
    // The session and the account a flow started with are still those on screen.
    bool still(const QString& accessKey, const QString& orderId) const;
    bool servedLocally() const;
    // A change that may close the account into its receipt, in one operation with the printing
    // of what it queued for preparation (always, or only when it closed the account).
    using ClosingWrite = std::function<std::optional<Receipt>(const OneOffAuthorization*)>;
    // `action` names what a supervisor is asked to authorise (the right's name when empty).
    QCoro::Task<std::optional<Receipt>> writeClosing(QString orderId, ClosingWrite write, bool flushAlways,
                                                     QString action = {});
    QCoro::Task<void> keyOnLine(QString key, TabOrder order, OrderLine line);
    QCoro::Task<void> setQuantity(TabOrder order, OrderLine line, qint64 quantity);
    QCoro::Task<void> price(TabOrder order, OrderLine line);
    // A line's new price, from either panel; it may bring the account to what was paid and close it.
    // `action` names it to a supervisor asked to authorise it.
    QCoro::Task<void> writePrice(QString orderId, QString lineId, qint64 unitPrice, QString why,
                                 QString action);
    // "Anular 2 × Caña · 5,00 €": units of a line as a supervisor is asked to authorise them.
    static QString unitsAction(const QString& verb, qint64 units, const OrderLine& line);
    QCoro::Task<void> discount(TabOrder order, OrderLine line);
    QCoro::Task<void> describe(TabOrder order, OrderLine line);
    QCoro::Task<void> addUnits(TabOrder order, OrderLine line);
    // Whether a checkout of `order` sends its unsent units: at the bar, and wherever the owner's
    // rule forbids charging without sending, always; on a table as the user answers (none when the
    // question was turned down).
    QCoro::Task<std::optional<bool>> unsentAtCheckout(TabOrder order);
    // What a payment of `amount` does with the held courses: asked apart, and only of a payment that
    // closes the account (a part split off is closed by its payment). None when turned down.
    QCoro::Task<std::optional<HeldAtClose>> heldAtCheckout(TabOrder order, qint64 amount);
    // Inside the operation that paid or split the account under an answer, before the screen
    // reads it again: the answer keeps covering what is left of its units.
    void carryUnsentAnswer(const QString& orderId);
    // The split branches that move units to an account of their own, then charge it.
    QCoro::Task<void> splitOff(TabOrder order, int branch, bool sendUnsent);
    // The status strip's last payment: a receipt's total, or a part that left the account open.
    void keepLastPayment(qint64 total, const PaymentInput& input, bool partial);
    QCoro::Task<void> charge(QString orderId, PaymentInput input, QString partialNotice, bool withLabel,
                             QString splitFrom = {}, bool sendUnsent = true,
                             HeldAtClose held = HeldAtClose::fire);
    QCoro::Task<void> printAttempt(Receipt receipt, bool reprint, const OneOffAuthorization* authorization,
                                   std::shared_ptr<bool> printed);
    // True once the ticket was handed to a printer.
    QCoro::Task<bool> printReceipt(Receipt receipt);
    static QCoro::Task<bool> printFromReceiptDialog(QPointer<SaleFlows> flows, Receipt receipt);
    // A notice of the charge's last step, after what the payment sent when that is still unsaid.
    void say(const QString& text, bool failed = false);
    bool option(const char* key) const;
    QString optionText(const char* key) const;

    SaleModel& m_sale;
    MainContext& m_context;
    SaleHost& m_host;
    DrawerHandled m_drawerHandled;
    bool m_drawerBusy = false;
    qint64 m_sentAtPayment = 0; // units the last payment sent to preparation
    bool m_partTaken = false;   // the last payment was stored and left the account open
    // The answers to «Enviar y cobrar», each with the lines and units it was given for.
    UnsentAnswers m_unsentAnswers;
    QString m_sentToSay; // what a closing payment sent, said with its receipt's last word
};

} // namespace norvan
