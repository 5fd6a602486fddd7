#pragma once

#include "domain/employee.h"
#include "domain/json.h"
#include "domain/real_mode_item.h"
#include "presentation/cash/cash_amount_model.h"
#include "presentation/cash/cash_denominations_model.h"
#include "presentation/payment/payment_dialog_inputs.h"
#include "presentation/payment/payment_input.h"
#include "presentation/prompts/sale_dialog_inputs.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace norvan {

// A question with one or two answers. Without a yes label it only informs: the one button answers no.
struct ConfirmRequest {
    QString title;
    QString text;
    QString yesLabel;
    QString noLabel = QStringLiteral("Cancelar");
    int maxTextWidth = 480;
    bool dismissible = true; // a tap outside answers no
};

struct ChooseRequest {
    QString title;
    QStringList options;
    QString cancelLabel = QStringLiteral("Cancelar");
    QString subtitle; // above the options; none for an empty list
};

struct TextRequest {
    QString title;
    QString label;
    QString initial;
    int maxLength = 0;   // user-perceived characters; 0: no limit
    bool secret = false; // typed on the PIN pad and never shown
};

struct AmountRequest {
    QString title;
    std::optional<qint64> initialCents;
};

// An X or Z report shown until it is closed.
struct CashReportRequest {
    QString title;
    Json report;
    std::function<void()> print; // "Imprimir": prints and leaves the dialog open
};

struct PinRequest {
    QString title;
    QString subtitle;
    // A new PIN typed twice, which the caller checks against the staff; else one PIN to verify.
    bool newPin = false;
    QString submitLabel = {}; // empty: the pad's own label
    bool dismissible = true;
};

// --- Configuration ---------------------------------------------------------------------------
// The active payment methods; `methods` holds the stored keys, unknown ones included.
struct PaymentMethodsRequest {
    QStringList methods;
};

// The document mode dialog: the current mode, the real-use checklist and the switch's label.
struct DocumentModeRequest {
    QString currentLabel;
    QList<RealModeItem> checklist;
    QString switchLabel;
};

// What a copy holds, shown before its restore asks for the PIN.
struct RestoreCopyRequest {
    QString fileName;
    QStringList summary; // the five lines of the card
    QStringList gaps;    // one line per missing stretch of numbers; empty when none
    QString modified;    // the copy's time as shown
};

// The guided start-up's new employee.
struct SetupEmployeeInput {
    QString name;
    QString pin;
    StaffRole role = StaffRole::waiter;
};

// Every question a flow asks the person at the terminal. Each answer is awaited; none of them runs
// a nested event loop. A flow re-checks its screen and session after every answer.
class Prompts {
public:
    virtual ~Prompts() = default;

    // True for yes; false for no, Escape or a dismissal.
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    // The index of the chosen option; none when cancelled.
    virtual QCoro::Task<std::optional<int>> choose(ChooseRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> text(TextRequest request) = 0;
    virtual QCoro::Task<std::optional<qint64>> amount(AmountRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> pin(PinRequest request) = 0;
    // The dialogs of the screens, one call each; none when closed without an answer.
    virtual QCoro::Task<std::optional<PaymentInput>> payment(PaymentDialogInputs inputs) = 0;
    // The unit price of an article sold without one.
    virtual QCoro::Task<std::optional<qint64>> askPrice(AskPriceRequest request) = 0;
    // Units to take per line id; only lines with units chosen.
    virtual QCoro::Task<std::optional<UnitsByLine>> splitUnits(SplitUnitsRequest request) = 0;
    virtual QCoro::Task<std::optional<OptionsByGroup>> productOptions(ProductOptionsRequest request) = 0;
    // Units of each extra asked about that leave with the removed units.
    virtual QCoro::Task<std::optional<UnitsByLine>> linkedExtras(LinkedExtrasRequest request) = 0;
    virtual QCoro::Task<std::optional<QuickModsResult>> quickModifiers(QuickModifiersRequest request) = 0;
    virtual QCoro::Task<std::optional<FreeItemInput>> freeItem(FreeItemRequest request) = 0;
    // The account's new list of notes.
    virtual QCoro::Task<std::optional<QStringList>> accountNotes(AccountNotesRequest request) = 0;
    // A declared or counted amount of cash, typed or (when offered) counted by denominations.
    virtual QCoro::Task<std::optional<CashCountInput>> cashAmount(CashAmountRequest request) = 0;
    // Units of all fifteen denominations.
    virtual QCoro::Task<std::optional<DenominationCount>> cashCount(CashCountRequest request) = 0;
    virtual QCoro::Task<void> cashReport(CashReportRequest request) = 0;

    // --- Configuration -----------------------------------------------------------------------
    // The new list of method keys (unknown stored keys kept), or none.
    virtual QCoro::Task<std::optional<QStringList>> paymentMethods(PaymentMethodsRequest request) = 0;
    // True when the switch button was pressed.
    virtual QCoro::Task<bool> documentMode(DocumentModeRequest request) = 0;
    // True for "Continuar con el PIN".
    virtual QCoro::Task<bool> restoreCopy(RestoreCopyRequest request) = 0;
    virtual QCoro::Task<std::optional<SetupEmployeeInput>> setupEmployee() = 0;

    // A message with a single button.
    QCoro::Task<void> inform(QString title, QString text, QString button = QStringLiteral("Entendido"));
};

} // namespace norvan
Q_DECLARE_METATYPE(norvan::SetupEmployeeInput)
