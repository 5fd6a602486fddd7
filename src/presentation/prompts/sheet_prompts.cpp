#include "presentation/prompts/sheet_prompts.h"

#include "domain/money.h"
#include "presentation/cash/cash_amount_entry.h"
#include "presentation/cash/cash_count_dialog.h"
#include "presentation/cash/cash_report_dialog.h"
#include "presentation/catalogue/price_option_dialog.h"
#include "presentation/catalogue/product_leave_sheet.h"
#include "presentation/configuration/configuration_sheets.h"
#include "presentation/documents/invoice_dialog.h"
#include "presentation/documents/receipt_sheet.h"
#include "presentation/floor/floor_dimensions_dialog.h"
#include "presentation/floor/floor_item_kind_sheet.h"
#include "presentation/floor/move_units_sheet.h"
#include "presentation/floor/table_move_page.h"
#include "presentation/input/pin_entry_model.h"
#include "presentation/payment/payment_dialog.h"
#include "presentation/prompts/account_notes_dialog.h"
#include "presentation/prompts/ask_price_dialog.h"
#include "presentation/prompts/choose_sheet.h"
#include "presentation/prompts/confirm_sheet.h"
#include "presentation/prompts/date_sheet.h"
#include "presentation/prompts/file_chooser_sheet.h"
#include "presentation/prompts/file_sheet.h"
#include "presentation/prompts/free_item_dialog.h"
#include "presentation/prompts/keep_tariff_sheet.h"
#include "presentation/prompts/linked_extras_dialog.h"
#include "presentation/prompts/pin_sheet.h"
#include "presentation/prompts/quick_modifiers_dialog.h"
#include "presentation/prompts/split_units_dialog.h"
#include "presentation/sale/product_options_dialog.h"
#include "presentation/sale/utilities_dialog.h"
#include "presentation/stock/replenishment_editor.h"

#include <QCoro/QCoroFuture>

namespace norvan {

QCoro::Task<std::optional<QString>> textDialog(QPointer<Navigator> navigator, TextDialogOptions options) {
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new TextSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

QCoro::Task<std::optional<qint64>> amountDialog(QPointer<Navigator> navigator, QString title, QString label,
                                                std::optional<qint64> initialCents) {
    TextDialogOptions options;
    options.title = std::move(title);
    options.label = label + QStringLiteral(" (€)");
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
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> pinDialog(QPointer<Navigator> navigator, bool newPin) {
    if (!navigator)
        co_return std::nullopt;
    PinSheetOptions options;
    options.title = newPin ? QStringLiteral("Nuevo PIN") : QStringLiteral("Identifícate con tu PIN");
    options.submitLabel = newPin ? QStringLiteral("Guardar PIN") : QStringLiteral("Verificar PIN");
    options.newPin = newPin;
    auto* sheet = new PinSheet(std::move(options));
    const QVariant answer = co_await navigator->showSheet(sheet);
    co_return answer.isValid() ? std::optional<QString>(answer.toString()) : std::nullopt;
}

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
    co_return answer.isValid() ? std::optional<int>(answer.toInt()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SheetPrompts::text(TextRequest request) {
    TextDialogOptions options;
    options.title = request.title;
    options.label = request.label;
    options.initial = request.initial;
    options.maxLength = request.maxLength;
    options.secret = request.secret;
    options.required = request.required;
    options.validator = [request](const QString& text) -> std::optional<QString> {
        const QString error = textAnswerError(request, text);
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
    const std::optional<CashCountInput> answer = co_await showCashAmountEntry(m_navigator, std::move(cash));
    co_return answer ? std::optional<qint64>(answer->value()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SheetPrompts::pin(PinRequest request) {
    if (request.newPin) {
        const std::optional<QString> typed = co_await pinDialog(m_navigator, true);
        co_return typed;
    }
    if (!request.submitLabel.isEmpty() || !request.dismissible || request.check) {
        const QString submit =
            request.submitLabel.isEmpty() ? QStringLiteral("Confirmar") : request.submitLabel;
        const std::optional<QString> typed =
            co_await showTouchPinPrompt(m_navigator, request.title, request.subtitle, submit,
                                        request.dismissible, std::move(request.check));
        co_return typed;
    }
    const QString label =
        request.subtitle.isEmpty() ? QStringLiteral("PIN · 6 a 12 cifras") : request.subtitle;
    const std::optional<QString> answer = co_await showTouchPinPrompt(m_navigator, request.title, label);
    co_return answer;
}

QCoro::Task<std::optional<PaymentInput>> SheetPrompts::payment(PaymentDialogInputs inputs) {
    const std::optional<PaymentInput> paid = co_await showPaymentDialog(m_navigator, std::move(inputs));
    co_return paid;
}

QCoro::Task<std::optional<qint64>> SheetPrompts::askPrice(AskPriceRequest request) {
    const std::optional<qint64> cents = co_await showAskPrice(m_navigator, std::move(request));
    co_return cents;
}

QCoro::Task<std::optional<UnitsByLine>> SheetPrompts::splitUnits(SplitUnitsRequest request) {
    const std::optional<UnitsByLine> units = co_await showSplitUnits(m_navigator, std::move(request));
    co_return units;
}

QCoro::Task<std::optional<OptionsByGroup>> SheetPrompts::productOptions(ProductOptionsRequest request) {
    const std::optional<OptionsByGroup> options =
        co_await showProductOptions(m_navigator, std::move(request));
    co_return options;
}

QCoro::Task<std::optional<UnitsByLine>> SheetPrompts::linkedExtras(LinkedExtrasRequest request) {
    const std::optional<UnitsByLine> units = co_await showLinkedExtras(m_navigator, std::move(request));
    co_return units;
}

QCoro::Task<std::optional<QuickModsResult>> SheetPrompts::quickModifiers(QuickModifiersRequest request) {
    const std::optional<QuickModsResult> result =
        co_await showQuickModifiers(m_navigator, std::move(request));
    co_return result;
}

QCoro::Task<std::optional<FreeItemInput>> SheetPrompts::freeItem(FreeItemRequest request) {
    const std::optional<FreeItemInput> item = co_await showFreeItem(m_navigator, std::move(request));
    co_return item;
}

QCoro::Task<std::optional<QStringList>> SheetPrompts::accountNotes(AccountNotesRequest request) {
    const std::optional<QStringList> notes = co_await showAccountNotes(m_navigator, std::move(request));
    co_return notes;
}

QCoro::Task<std::optional<CashCountInput>> SheetPrompts::cashAmount(CashAmountRequest request) {
    const std::optional<CashCountInput> count = co_await showCashAmountEntry(m_navigator, std::move(request));
    co_return count;
}

QCoro::Task<std::optional<DenominationCount>> SheetPrompts::cashCount(CashCountRequest request) {
    const std::optional<DenominationCount> count =
        co_await showCashCountDialog(m_navigator, std::move(request));
    co_return count;
}

QCoro::Task<void> SheetPrompts::cashReport(CashReportRequest request) {
    co_await showCashReportDialog(m_navigator, std::move(request));
}

QCoro::Task<bool> SheetPrompts::replenishmentEditor(ReplenishmentEditorRequest request) {
    const bool saved = co_await showReplenishmentEditor(m_navigator, std::move(request));
    co_return saved;
}

QCoro::Task<std::optional<Json>> SheetPrompts::priceOption(PriceOptionRequest request) {
    const std::optional<Json> option = co_await showPriceOption(m_navigator, std::move(request));
    co_return option;
}

// A full page that answers like a sheet; it leaves the stack with its answer.
static QCoro::Task<QVariant> pageAnswer(QPointer<Navigator> navigator, Sheet* page, const QString& route) {
    if (!navigator) {
        delete page;
        co_return QVariant();
    }
    const QPointer<Sheet> open(page);
    navigator->push(page, route);
    const QVariant answer = co_await page->result();
    if (open && navigator && navigator->top() && navigator->top()->widget == open)
        navigator->popPage();
    co_return answer;
}

QCoro::Task<std::optional<TableMoveResult>> SheetPrompts::tableMove(TableMoveRequest request) {
    const QVariant answer = co_await pageAnswer(m_navigator, new TableMovePage(std::move(request), *this),
                                                QStringLiteral("table-move"));
    co_return answer.isValid() ? std::optional(answer.value<TableMoveResult>()) : std::nullopt;
}

QCoro::Task<std::optional<UnitsByLine>> SheetPrompts::moveUnits(MoveUnitsRequest request) {
    const QVariant answer = co_await pageAnswer(m_navigator, new MoveUnitsSheet(std::move(request)),
                                                QStringLiteral("move-units"));
    co_return answer.isValid() ? std::optional(answer.value<UnitsByLine>()) : std::nullopt;
}

QCoro::Task<std::optional<int>> SheetPrompts::utilities(UtilitiesRequest request) {
    // Pushed as a page and popped before it answers: the entry runs with nothing over the screen.
    const QVariant answer = co_await pageAnswer(m_navigator, new UtilitiesDialog(std::move(request)),
                                                QStringLiteral("utilities"));
    co_return answer.isValid() ? std::optional(answer.toInt()) : std::nullopt;
}

QCoro::Task<std::optional<bool>> SheetPrompts::keepTariff(KeepTariffRequest request) {
    if (!m_navigator)
        co_return std::nullopt;
    const QVariant answer = co_await m_navigator->showSheet(new KeepTariffSheet(std::move(request)));
    co_return answer.isValid() ? std::optional(answer.toBool()) : std::nullopt;
}

QCoro::Task<std::optional<QString>> SheetPrompts::saveFile(FileRequest request) {
    const std::optional<QStringList> paths =
        co_await showFileSheet(m_navigator, std::move(request), FileSheet::Mode::save);
    co_return paths ? std::optional<QString>(paths->value(0)) : std::nullopt;
}

QCoro::Task<std::optional<QStringList>> SheetPrompts::openFile(FileRequest request) {
    const std::optional<QStringList> paths = co_await showFileChooser(m_navigator, std::move(request));
    co_return paths;
}

QCoro::Task<std::optional<QString>> SheetPrompts::chooseFolder(FileRequest request) {
    const std::optional<QStringList> paths =
        co_await showFileSheet(m_navigator, std::move(request), FileSheet::Mode::folder);
    co_return paths ? std::optional<QString>(paths->value(0)) : std::nullopt;
}

QCoro::Task<std::optional<QSizeF>> SheetPrompts::floorDimensions(FloorDimensionsRequest request) {
    const std::optional<QSizeF> size = co_await showFloorDimensions(m_navigator, request);
    co_return size;
}

QCoro::Task<std::optional<QString>> SheetPrompts::floorItemKind() {
    const std::optional<QString> kind = co_await showFloorItemKinds(m_navigator);
    co_return kind;
}

QCoro::Task<std::optional<QStringList>> SheetPrompts::paymentMethods(PaymentMethodsRequest request) {
    const std::optional<QStringList> methods = co_await showPaymentMethods(m_navigator, std::move(request));
    co_return methods;
}

QCoro::Task<bool> SheetPrompts::documentMode(DocumentModeRequest request) {
    const bool switched = co_await showDocumentMode(m_navigator, std::move(request));
    co_return switched;
}

QCoro::Task<bool> SheetPrompts::restoreCopy(RestoreCopyRequest request) {
    const bool go = co_await showRestoreCopy(m_navigator, std::move(request));
    co_return go;
}

QCoro::Task<std::optional<SetupEmployeeInput>> SheetPrompts::setupEmployee() {
    const std::optional<SetupEmployeeInput> input = co_await showSetupEmployee(m_navigator);
    co_return input;
}

QCoro::Task<std::optional<bool>> SheetPrompts::productLeave(ProductLeaveRequest request) {
    if (!m_navigator)
        co_return std::nullopt;
    const QVariant answer = co_await m_navigator->showSheet(new ProductLeaveSheet(std::move(request)));
    co_return answer.isValid() ? std::optional(answer.toBool()) : std::nullopt;
}

// --- Documents ---------------------------------------------------------------------------------
QCoro::Task<std::optional<QDate>> SheetPrompts::date(DateRequest request) {
    const std::optional<QDate> chosen = co_await showDateSheet(m_navigator, std::move(request));
    co_return chosen;
}

QCoro::Task<std::optional<DateRange>> SheetPrompts::dateRange(DateRangeRequest request) {
    const std::optional<DateRange> chosen = co_await showDateRangeSheet(m_navigator, std::move(request));
    co_return chosen;
}

QCoro::Task<std::optional<InvoiceInput>> SheetPrompts::invoice(InvoiceRequest request) {
    const std::optional<InvoiceInput> input = co_await showInvoiceDialog(m_navigator, std::move(request));
    co_return input;
}

QCoro::Task<bool> SheetPrompts::receipt(ReceiptRequest request) {
    const bool open = co_await showReceiptSheet(m_navigator, std::move(request));
    co_return open;
}

} // namespace norvan
