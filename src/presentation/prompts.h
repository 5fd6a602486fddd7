#pragma once

#include "domain/employee.h"
#include "domain/json.h"
#include "domain/real_mode_item.h"
#include "domain/receipt.h"
#include "presentation/prompts/account_dialog_inputs.h"
#include "presentation/prompts/cash_dialog_inputs.h"
#include "presentation/prompts/payment_dialog_inputs.h"
#include "presentation/prompts/payment_input.h"
#include "presentation/prompts/price_option_request.h"
#include "presentation/prompts/replenishment_editor_request.h"
#include "presentation/prompts/sale_dialog_inputs.h"
#include "presentation/prompts/utilities_request.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QIcon>
#include <QMap>
#include <QSizeF>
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
    // "No" is the filled button: the question's yes loses work ("¿Descartar los cambios?").
    bool safeNo = false;
};

// "¿Descartar los cambios?" before a sheet closes on typed work; keeping it is the filled answer.
// `name`: what stays as it was; none for something new.
ConfirmRequest discardChangesRequest(const std::optional<QString>& name);

struct ChooseRequest {
    QString title;
    QStringList options;
    QString cancelLabel = QStringLiteral("Cancelar");
    QString subtitle; // above the options; none for an empty list
    int current = -1; // the option shown as the one chosen now, as a picker's list does
    // An option's own picture, in place of the current one's check mark; none past the list's end.
    QList<QIcon> icons = {};
    // Rows shown but not to be chosen now: a menu keeps each entry in its place.
    QList<int> disabled = {};
    // The session it is asked under: after a change of session its notice replaces the options.
    std::optional<QString> sessionKey{};
};

struct TextRequest {
    QString title;
    QString label;
    QString initial;
    int maxLength = 0;    // user-perceived characters; 0: no limit
    bool secret = false;  // typed on the PIN pad and never shown
    bool required = true; // false: an empty answer is accepted (and skips the validator)
    // The error sentence for a trimmed answer, or empty when it is fine; the dialog stays open.
    std::function<QString(const QString&)> validator = {};
};

// What the text dialog says of an answer: an error sentence, or empty when it is accepted.
QString textAnswerError(const TextRequest& request, const QString& answer);

struct AmountRequest {
    QString title;
    std::optional<qint64> initialCents;
    QString label = QStringLiteral("Importe"); // the field's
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
    // Checks a typed PIN while the dialog stays open: the sentence it shows for a refused one,
    // empty when the PIN is accepted and answered.
    std::function<QCoro::Task<QString>(QString)> check = {};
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
    QStringList summary;        // the five lines of the card
    QStringList gaps;           // one line per missing stretch of numbers; empty when none
    QString modified;           // the copy's time as shown
    bool withoutDigest = false; // no SHA-256 beside the copy: a changed row would go unnoticed
    bool training = false;      // restored from a training terminal: only its own made-up copies
};

// The guided start-up's new employee.
struct SetupEmployeeInput {
    QString name;
    QString pin;
    StaffRole role = StaffRole::waiter;
};

// A kind of file the file prompts offer, as "PDF" with "pdf".
struct FileTypeGroup {
    QString label;
    QStringList extensions; // without the dot
};

// One form for every file question: save one file, open one or several, choose a folder.
struct FileRequest {
    QString title;
    QString suggestedName;      // saving: the file name offered
    QString folder;             // where it starts; empty: the user's documents
    QList<FileTypeGroup> types; // empty: any file; saving adds the first extension to a bare name
    QString confirmLabel;       // empty: "Guardar", "Abrir" or "Elegir carpeta"
    bool several = false;       // opening: more than one file may be chosen
};

// The exact size of a floor drawing, started from its current one.
struct FloorDimensionsRequest {
    qint64 width = 0;
    qint64 height = 0;
};

// --- Catalogue articles ------------------------------------------------------------------------
// The article form's prompt before it drops unsaved changes; it follows the session live.
struct ProductLeaveRequest {
    QString name;      // the article's, or "Nuevo artículo"
    QString accessKey; // the terminal's key when the prompt opened
};

// --- Documents -------------------------------------------------------------------------------
// One calendar date, chosen between `first` and `last` (both selectable).
struct DateRequest {
    QString title;
    QDate first;
    QDate last;
    QDate initial;
};
// A first and a last date, both included; the last is never before the first.
struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};
struct DateRangeRequest {
    QString title;
    QDate first;
    QDate last;
    DateRange initial;
};

// A paid receipt to turn into an invoice ("factura") or a delivery note ("albaran").
struct InvoiceRequest {
    Receipt document;
    QString kind;
    // What was typed before, when the dialog opens again; empty at first.
    QMap<QString, QString> customer = {};
};
// The chosen kind and the nine customer fields by key, each trimmed (possibly empty).
struct InvoiceInput {
    QString kind;
    QMap<QString, QString> customer;
};

// A stored receipt shown after it closed an account, until "Cerrar" or "Ver ficha".
struct ReceiptRequest {
    QString title;
    QStringList lines;
    bool history = false; // offers "Ver ficha"
    // "Imprimir ticket": never twice at once; the dialog closes once it printed (true), else
    // stays for another try.
    std::function<QCoro::Task<bool>()> print;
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
    // The shopping-list entry editor, which saves the entry itself; true after a save.
    virtual QCoro::Task<bool> replenishmentEditor(ReplenishmentEditorRequest request) = 0;
    // The edited priced option (an option, a format, a variant, prices); none when cancelled.
    virtual QCoro::Task<std::optional<Json>> priceOption(PriceOptionRequest request) = 0;
    // The account options' pages and dialog: where an account goes on the floor, the units it
    // passes to another account, and whether it keeps its tariff at another table.
    virtual QCoro::Task<std::optional<TableMoveResult>> tableMove(TableMoveRequest request) = 0;
    virtual QCoro::Task<std::optional<UnitsByLine>> moveUnits(MoveUnitsRequest request) = 0;
    virtual QCoro::Task<std::optional<bool>> keepTariff(KeepTariffRequest request) = 0;
    // Absolute paths; none when cancelled. Opening gives one path unless `several` was asked.
    virtual QCoro::Task<std::optional<QString>> saveFile(FileRequest request) = 0;
    virtual QCoro::Task<std::optional<QStringList>> openFile(FileRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> chooseFolder(FileRequest request) = 0;
    // The floor editor's size of a drawing (width, height) and kind of a new drawing (its key).
    virtual QCoro::Task<std::optional<QSizeF>> floorDimensions(FloorDimensionsRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> floorItemKind() = 0;

    // --- Configuration -----------------------------------------------------------------------
    // The new list of method keys (unknown stored keys kept), or none.
    virtual QCoro::Task<std::optional<QStringList>> paymentMethods(PaymentMethodsRequest request) = 0;
    // True when the switch button was pressed.
    virtual QCoro::Task<bool> documentMode(DocumentModeRequest request) = 0;
    // True for "Continuar con el PIN".
    virtual QCoro::Task<bool> restoreCopy(RestoreCopyRequest request) = 0;
    virtual QCoro::Task<std::optional<SetupEmployeeInput>> setupEmployee() = 0;

    // --- Catalogue articles -----------------------------------------------------------------
    // True for "Guardar y continuar", false for "Descartar cambios"; none keeps editing.
    virtual QCoro::Task<std::optional<bool>> productLeave(ProductLeaveRequest request) = 0;

    // --- Documents ---------------------------------------------------------------------------
    // Dates from a calendar sheet; none when cancelled.
    virtual QCoro::Task<std::optional<QDate>> date(DateRequest request) = 0;
    virtual QCoro::Task<std::optional<DateRange>> dateRange(DateRangeRequest request) = 0;
    virtual QCoro::Task<std::optional<InvoiceInput>> invoice(InvoiceRequest request) = 0;
    // True for "Ver ficha", false for "Cerrar" or a dismissal.
    virtual QCoro::Task<bool> receipt(ReceiptRequest request) = 0;

    // --- Actions catalogue -------------------------------------------------------------------
    // The index of the entry tapped; none for "Volver". The catalogue has left the screen by the
    // time it answers, and runs nothing itself.
    virtual QCoro::Task<std::optional<int>> utilities(UtilitiesRequest request) = 0;

    // A message with a single button.
    QCoro::Task<void> inform(QString title, QString text, QString button = QStringLiteral("Entendido"));
};

} // namespace norvan
Q_DECLARE_METATYPE(norvan::SetupEmployeeInput)
Q_DECLARE_METATYPE(norvan::DateRange)
Q_DECLARE_METATYPE(norvan::InvoiceInput)
