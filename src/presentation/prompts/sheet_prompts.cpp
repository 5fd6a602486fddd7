/*
 * Puts each question on screen as a sheet and turns its QVariant answer into a typed one, with
 * null for a cancel where the type allows it. Confirm, choose and the PIN prompts build their
 * sheets and await the navigator; text goes through textDialog, files and dates through their own
 * show functions, and the feature dialogs through `routed` with a registry key. The methods share
 * the navigator, which may disappear while the object lives, and the last folder, which saveFile
 * and openFile read and update.
 */
#include "presentation/prompts/sheet_prompts.h"

#include "domain/money.h"
#include "presentation/input/pin_entry_model.h"
#include "presentation/prompts/choose_sheet.h"
#include "presentation/prompts/confirm_sheet.h"
#include "presentation/prompts/date_sheet.h"
#include "presentation/prompts/dialog_registry.h"
#include "presentation/prompts/file_chooser_sheet.h"
#include "presentation/prompts/file_sheet.h"
#include "presentation/prompts/pin_sheet.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace norvan {

// The options come by value, so the coroutine owns them however late it runs. The navigator is
// tested before the sheet is created, so nothing is allocated when there is no one to show it.
QCoro::Task<std::optional<QString>> textDialog(QPointer<Navigator> navigator, TextDialogOptions options) {
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new TextSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    // Validity is tested, not emptiness: an accepted empty text comes back as an empty string, a
    // cancel as null.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(answer.toString());
}

// A text dialog with an amount validator, whose text is then parsed to cents. Null means a cancel
// or a text that parseCents refuses; a caller can't tell them apart.
QCoro::Task<std::optional<qint64>> amountDialog(QPointer<Navigator> navigator, QString title, QString label,
                                                std::optional<qint64> initialCents) {
    TextDialogOptions options;
    options.title = std::move(title);
    options.label = label + QStringLiteral(" (€)");
    // Tests whether an amount was given, not its value: a given 0 also goes through editableMoney,
    // and only a missing one takes the fixed text.
    options.initial = initialCents ? editableMoney(*initialCents) : QStringLiteral("0,00");
    options.validator = amountError;
    options.amount = true;
    const std::optional<QString> text = co_await textDialog(navigator, std::move(options));
    if (!text)
        co_return std::nullopt;
    // The validator already read it; this only guards a validator that changes.
    const std::optional<qint64> cents = parseCents(*text);
    co_return cents;
}

// Opens a PIN sheet with the caller's wording and an optional asynchronous check, and returns the
// PIN as text, so leading zeros survive ("001234" stays six characters). It turns on sessionGuard,
// which pinDialog leaves at its default.
QCoro::Task<std::optional<QString>> showTouchPinPrompt(QPointer<Navigator> navigator, QString title,
                                                       QString label, QString submitLabel,
                                                       bool barrierDismissible,
                                                       std::function<QCoro::Task<QString>(QString)> check) {
    if (!navigator)
        co_return std::nullopt;
    PinSheetOptions options;
    options.title = std::move(title);
    options.label = std::move(label);
    options.submitLabel = std::move(submitLabel);
    options.dismissible = barrierDismissible;
    options.sessionGuard = true;
    options.check = std::move(check);
    auto* sheet = new PinSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(answer.toString());
}

// The PIN sheet with fixed wording, picked by `newPin`. It sets no check, so the typed PIN is
// returned without one and the caller has to verify it.
QCoro::Task<std::optional<QString>> pinDialog(QPointer<Navigator> navigator, bool newPin) {
    if (!navigator)
        co_return std::nullopt;
    PinSheetOptions options;
    options.title = newPin ? QStringLiteral("Nuevo PIN") : QStringLiteral("Identifícate con tu PIN");
    options.submitLabel = newPin ? QStringLiteral("Guardar PIN") : QStringLiteral("Verificar PIN");
    options.newPin = newPin;
    auto* sheet = new PinSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(answer.toString());
}

// Has no third outcome: an invalid answer converts to false, so a cancelled sheet, a plain no and
// a navigator that is gone all read as no.
QCoro::Task<bool> SheetPrompts::confirm(ConfirmRequest request) {
    if (!m_navigator)
        co_return false;
    const QVariant answer = co_await m_navigator->showSheet(new ConfirmSheet(request));
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> SheetPrompts::choose(ChooseRequest request) {
    if (!m_navigator)
        co_return std::nullopt;
    const QVariant answer = co_await m_navigator->showSheet(new ChooseSheet(request));
    // This test has to come before toInt(), which gives 0 for an invalid answer: a cancel would
    // read as choice 0.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<int>(answer.toInt());
}

QCoro::Task<std::optional<QString>> SheetPrompts::text(TextRequest request) {
    TextDialogOptions options;
    options.title = request.title;
    options.label = request.label;
    options.initial = request.initial;
    options.maxLength = request.maxLength;
    options.secret = request.secret;
    options.required = request.required;
    // The lambda holds its own copy of the request, so it doesn't depend on this coroutine's frame
    // while the sheet uses it.
    options.validator = [request](const QString& text) -> std::optional<QString> {
        const QString error = textAnswerError(request, text);
        // The two conventions are opposite: textAnswerError returns an empty string for a good
        // answer, while the validator returns null for good and a text for an error.
        return error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    };
    const std::optional<QString> answer = co_await textDialog(m_navigator, std::move(options));
    co_return answer;
}

QCoro::Task<std::optional<qint64>> SheetPrompts::amount(AmountRequest request) {
    // Amounts take the numeric pad, as the cash opening and the Z count do.
    CashAmountRequest cash;
    cash.title = request.title;
    cash.label = request.label;
    cash.acceptLabel = QStringLiteral("Aceptar");
    cash.initial = request.initialCents;
    // Opens the same registered dialog as cashAmount, so its answer is a CashCountInput. Only its
    // value() is passed on; how the amount was made up is dropped.
    const std::optional<CashCountInput> answer =
        co_await routed<std::optional<CashCountInput>>(dialogKey::cashAmount, std::move(cash));
    if (!answer)
        co_return std::nullopt;
    co_return std::optional<qint64>(answer->value());
}

QCoro::Task<std::optional<QString>> SheetPrompts::pin(PinRequest request) {
    // Tested first, so for a new PIN the request's title, subtitle, submit label, dismissible flag
    // and check have no effect.
    if (request.newPin) {
        const std::optional<QString> typed = co_await pinDialog(m_navigator, true);
        co_return typed;
    }
    // Any one of these needs the full call. With a check but no submit label, for example, the
    // button says "Confirmar" and the check goes along. The subtitle is passed as it is, even when
    // empty.
    if (!request.submitLabel.isEmpty() || !request.dismissible || request.check) {
        const QString submit =
            request.submitLabel.isEmpty() ? QStringLiteral("Confirmar") : request.submitLabel;
        const std::optional<QString> typed =
            co_await showTouchPinPrompt(m_navigator, request.title, request.subtitle, submit,
                                        request.dismissible, std::move(request.check));
        co_return typed;
    }
    // What remains is a dismissible prompt without check or submit label, so the defaults of
    // showTouchPinPrompt apply. Here an empty subtitle is replaced by the usual label.
    const QString label =
        request.subtitle.isEmpty() ? QStringLiteral("PIN · 6 a 12 cifras") : request.subtitle;
    const std::optional<QString> answer = co_await showTouchPinPrompt(m_navigator, request.title, label);
    co_return answer;
}

// The named dialogs are the features' own, opened by the key they registered.

QCoro::Task<std::optional<PaymentInput>> SheetPrompts::payment(PaymentDialogInputs request) {
    // A plain function, not a coroutine: it hands on the task that `routed` returns, so the
    // dialog's answer, null included, arrives unchanged. The other methods that only call `routed`
    // work the same way.
    return routed<std::optional<PaymentInput>>(dialogKey::payment, std::move(request));
}

QCoro::Task<std::optional<qint64>> SheetPrompts::askPrice(AskPriceRequest request) {
    // Test the optional and not the number: 0 cents is an answer, null is a closed dialog.
    return routed<std::optional<qint64>>(dialogKey::askPrice, std::move(request));
}

QCoro::Task<std::optional<UnitsByLine>> SheetPrompts::splitUnits(SplitUnitsRequest request) {
    return routed<std::optional<UnitsByLine>>(dialogKey::splitUnits, std::move(request));
}

QCoro::Task<std::optional<OptionsByGroup>> SheetPrompts::productOptions(ProductOptionsRequest request) {
    return routed<std::optional<OptionsByGroup>>(dialogKey::productOptions, std::move(request));
}

QCoro::Task<std::optional<UnitsByLine>> SheetPrompts::linkedExtras(LinkedExtrasRequest request) {
    return routed<std::optional<UnitsByLine>>(dialogKey::linkedExtras, std::move(request));
}

QCoro::Task<std::optional<QuickModsResult>> SheetPrompts::quickModifiers(QuickModifiersRequest request) {
    return routed<std::optional<QuickModsResult>>(dialogKey::quickModifiers, std::move(request));
}

QCoro::Task<std::optional<FreeItemInput>> SheetPrompts::freeItem(FreeItemRequest request) {
    return routed<std::optional<FreeItemInput>>(dialogKey::freeItem, std::move(request));
}

QCoro::Task<std::optional<QStringList>> SheetPrompts::accountNotes(AccountNotesRequest request) {
    return routed<std::optional<QStringList>>(dialogKey::accountNotes, std::move(request));
}

QCoro::Task<std::optional<CashCountInput>> SheetPrompts::cashAmount(CashAmountRequest request) {
    return routed<std::optional<CashCountInput>>(dialogKey::cashAmount, std::move(request));
}

QCoro::Task<std::optional<DenominationCount>> SheetPrompts::cashCount(CashCountRequest request) {
    return routed<std::optional<DenominationCount>>(dialogKey::cashCount, std::move(request));
}

QCoro::Task<void> SheetPrompts::cashReport(CashReportRequest request) {
    // There is no answer to read; awaiting the task only tells the caller that the report has
    // ended.
    return routed<void>(dialogKey::cashReport, std::move(request));
}

QCoro::Task<bool> SheetPrompts::replenishmentEditor(ReplenishmentEditorRequest request) {
    // A plain bool, so a cancel can't be told from any other false.
    return routed<bool>(dialogKey::replenishmentEditor, std::move(request));
}

QCoro::Task<std::optional<Json>> SheetPrompts::priceOption(PriceOptionRequest request) {
    return routed<std::optional<Json>>(dialogKey::priceOption, std::move(request));
}

QCoro::Task<std::optional<TableMoveResult>> SheetPrompts::tableMove(TableMoveRequest request) {
    return routed<std::optional<TableMoveResult>>(dialogKey::tableMove, std::move(request));
}

QCoro::Task<std::optional<UnitsByLine>> SheetPrompts::moveUnits(MoveUnitsRequest request) {
    return routed<std::optional<UnitsByLine>>(dialogKey::moveUnits, std::move(request));
}

QCoro::Task<std::optional<bool>> SheetPrompts::keepTariff(KeepTariffRequest request) {
    // Three outcomes: true, false and null for a closed dialog. `if (answer)` only asks whether
    // there was an answer; the choice itself is `*answer`.
    return routed<std::optional<bool>>(dialogKey::keepTariff, std::move(request));
}

QCoro::Task<std::optional<QSizeF>> SheetPrompts::floorDimensions(FloorDimensionsRequest request) {
    return routed<std::optional<QSizeF>>(dialogKey::floorDimensions, std::move(request));
}

QCoro::Task<std::optional<QString>> SheetPrompts::floorItemKind() {
    // `routed` needs a request to pass on, and this dialog has no input, so an empty NoRequest
    // takes its place.
    return routed<std::optional<QString>>(dialogKey::floorItemKind, NoRequest{});
}

QCoro::Task<std::optional<QStringList>> SheetPrompts::paymentMethods(PaymentMethodsRequest request) {
    return routed<std::optional<QStringList>>(dialogKey::paymentMethods, std::move(request));
}

QCoro::Task<bool> SheetPrompts::documentMode(DocumentModeRequest request) {
    return routed<bool>(dialogKey::documentMode, std::move(request));
}

QCoro::Task<bool> SheetPrompts::restoreCopy(RestoreCopyRequest request) {
    return routed<bool>(dialogKey::restoreCopy, std::move(request));
}

QCoro::Task<std::optional<SetupEmployeeInput>> SheetPrompts::setupEmployee() {
    return routed<std::optional<SetupEmployeeInput>>(dialogKey::setupEmployee, NoRequest{});
}

QCoro::Task<std::optional<bool>> SheetPrompts::productLeave(ProductLeaveRequest request) {
    // True saves, false discards and null is neither, so a caller must handle null before reading
    // the value, or leaving could lose changes.
    return routed<std::optional<bool>>(dialogKey::productLeave, std::move(request));
}

QCoro::Task<std::optional<InvoiceInput>> SheetPrompts::invoice(InvoiceRequest request) {
    return routed<std::optional<InvoiceInput>>(dialogKey::invoice, std::move(request));
}

QCoro::Task<bool> SheetPrompts::receipt(ReceiptRequest request) {
    return routed<bool>(dialogKey::receipt, std::move(request));
}

QCoro::Task<std::optional<int>> SheetPrompts::utilities(UtilitiesRequest request) {
    // Index 0 is a real entry; only null means that none was tapped.
    return routed<std::optional<int>>(dialogKey::utilities, std::move(request));
}

// --- Files and dates ---------------------------------------------------------------------------
namespace {

// A request without a folder of its own starts where the last file was.
void startWhereLeft(FileRequest& request, const QString& last) {
    // The request's own folder wins. `last` is empty until a file has been picked, and its folder
    // may have gone since, as when a USB stick is pulled out; the request then stays without a
    // folder.
    if (request.folder.isEmpty() && !last.isEmpty() && QDir(last).exists())
        request.folder = last;
}

} // namespace

QCoro::Task<std::optional<QString>> SheetPrompts::saveFile(FileRequest request) {
    // Taken before the co_await: the prompts may be gone after it, so the code below uses this
    // local pointer and no member.
    const std::shared_ptr<QString> last = m_lastFolder;
    startWhereLeft(request, *last);
    const std::optional<QStringList> paths =
        co_await showFileSheet(m_navigator, std::move(request), FileSheet::Mode::save);
    // An empty list counts as a cancel, which leaves the remembered folder as it was and makes
    // first() below valid.
    if (!paths || paths->isEmpty())
        co_return std::nullopt;
    *last = QFileInfo(paths->first()).absolutePath();
    // Returns the full path while only its folder is remembered: for "/media/usb/ticket.pdf" the
    // next chooser starts in "/media/usb".
    co_return std::optional<QString>(paths->value(0));
}

QCoro::Task<std::optional<QStringList>> SheetPrompts::openFile(FileRequest request) {
    const std::shared_ptr<QString> last = m_lastFolder;
    startWhereLeft(request, *last);
    const std::optional<QStringList> paths = co_await showFileChooser(m_navigator, std::move(request));
    // With several files the first one decides the remembered folder; a cancel keeps the old one.
    if (paths && !paths->isEmpty())
        *last = QFileInfo(paths->first()).absolutePath();
    // Returned as it came, so an empty list stays an empty list here, where saveFile makes it
    // null.
    co_return paths;
}

QCoro::Task<std::optional<QString>> SheetPrompts::chooseFolder(FileRequest request) {
    // Neither reads nor updates the remembered folder: picking a folder doesn't change where the
    // next file chooser starts.
    const std::optional<QStringList> paths =
        co_await showFileSheet(m_navigator, std::move(request), FileSheet::Mode::folder);
    if (!paths)
        co_return std::nullopt;
    // value(0) gives an empty string for an empty list, where first() would need an element.
    co_return std::optional<QString>(paths->value(0));
}

QCoro::Task<std::optional<QDate>> SheetPrompts::date(DateRequest request) {
    // No member is used after the co_await, so the prompts may go while the sheet is open.
    const std::optional<QDate> chosen = co_await showDateSheet(m_navigator, std::move(request));
    co_return chosen;
}

QCoro::Task<std::optional<DateRange>> SheetPrompts::dateRange(DateRangeRequest request) {
    const std::optional<DateRange> chosen = co_await showDateRangeSheet(m_navigator, std::move(request));
    co_return chosen;
}

} // namespace norvan
