#pragma once

#include <memory>

#include "presentation/prompts.h"
#include "presentation/prompts/dialog_registry.h"
#include "presentation/prompts/text_sheet.h"
#include "presentation/shell/navigator.h"

#include <QPointer>

namespace norvan {

QCoro::Task<std::optional<QString>> textDialog(QPointer<Navigator> navigator, TextDialogOptions options);
// Cents typed as an amount ("0,00" to start), or nothing.
QCoro::Task<std::optional<qint64>> amountDialog(QPointer<Navigator> navigator, QString title, QString label,
                                                std::optional<qint64> initialCents = std::nullopt);
QCoro::Task<std::optional<QString>>
showTouchPinPrompt(QPointer<Navigator> navigator, QString title, QString label,
                   QString submitLabel = QStringLiteral("Confirmar"), bool barrierDismissible = true,
                   std::function<QCoro::Task<QString>(QString)> check = {});
// Verify an existing PIN, or (newPin) type a new one twice. The caller checks it against the staff.
QCoro::Task<std::optional<QString>> pinDialog(QPointer<Navigator> navigator, bool newPin);

// Prompts as sheets of the navigator: the questions, files and dates are the sheets of prompts/; a
// named dialog is opened by its key in the `DialogRegistry`, where its feature put it.
class SheetPrompts : public Prompts {
public:
    explicit SheetPrompts(Navigator* navigator) : m_navigator(navigator) {}

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<int>> choose(ChooseRequest request) override;
    QCoro::Task<std::optional<QString>> text(TextRequest request) override;
    QCoro::Task<std::optional<qint64>> amount(AmountRequest request) override;
    QCoro::Task<std::optional<QString>> pin(PinRequest request) override;
    QCoro::Task<std::optional<PaymentInput>> payment(PaymentDialogInputs inputs) override;
    QCoro::Task<std::optional<qint64>> askPrice(AskPriceRequest request) override;
    QCoro::Task<std::optional<UnitsByLine>> splitUnits(SplitUnitsRequest request) override;
    QCoro::Task<std::optional<OptionsByGroup>> productOptions(ProductOptionsRequest request) override;
    QCoro::Task<std::optional<UnitsByLine>> linkedExtras(LinkedExtrasRequest request) override;
    QCoro::Task<std::optional<QuickModsResult>> quickModifiers(QuickModifiersRequest request) override;
    QCoro::Task<std::optional<FreeItemInput>> freeItem(FreeItemRequest request) override;
    QCoro::Task<std::optional<QStringList>> accountNotes(AccountNotesRequest request) override;
    QCoro::Task<std::optional<CashCountInput>> cashAmount(CashAmountRequest request) override;
    QCoro::Task<std::optional<DenominationCount>> cashCount(CashCountRequest request) override;
    QCoro::Task<void> cashReport(CashReportRequest request) override;
    QCoro::Task<bool> replenishmentEditor(ReplenishmentEditorRequest request) override;
    QCoro::Task<std::optional<Json>> priceOption(PriceOptionRequest request) override;
    QCoro::Task<std::optional<TableMoveResult>> tableMove(TableMoveRequest request) override;
    QCoro::Task<std::optional<UnitsByLine>> moveUnits(MoveUnitsRequest request) override;
    QCoro::Task<std::optional<bool>> keepTariff(KeepTariffRequest request) override;
    QCoro::Task<std::optional<QString>> saveFile(FileRequest request) override;
    QCoro::Task<std::optional<QStringList>> openFile(FileRequest request) override;
    QCoro::Task<std::optional<QString>> chooseFolder(FileRequest request) override;
    QCoro::Task<std::optional<QSizeF>> floorDimensions(FloorDimensionsRequest request) override;
    QCoro::Task<std::optional<QString>> floorItemKind() override;
    // Configuration
    QCoro::Task<std::optional<QStringList>> paymentMethods(PaymentMethodsRequest request) override;
    QCoro::Task<bool> documentMode(DocumentModeRequest request) override;
    QCoro::Task<bool> restoreCopy(RestoreCopyRequest request) override;
    QCoro::Task<std::optional<SetupEmployeeInput>> setupEmployee() override;
    // Catalogue articles
    QCoro::Task<std::optional<bool>> productLeave(ProductLeaveRequest request) override;
    // Documents
    QCoro::Task<std::optional<QDate>> date(DateRequest request) override;
    QCoro::Task<std::optional<DateRange>> dateRange(DateRangeRequest request) override;
    QCoro::Task<std::optional<InvoiceInput>> invoice(InvoiceRequest request) override;
    QCoro::Task<bool> receipt(ReceiptRequest request) override;
    // Actions catalogue
    QCoro::Task<std::optional<int>> utilities(UtilitiesRequest request) override;

private:
    template <typename Answer, typename Request>
    QCoro::Task<Answer> routed(const char* key, Request request) {
        return DialogRegistry::instance().open<Answer>(key, DialogScreen{m_navigator, this},
                                                       std::move(request));
    }

    QPointer<Navigator> m_navigator;
    // The folder of the last file opened or saved, where the next chooser without a folder of its
    // own starts; shared so that a chooser still open when the prompts go can set it safely.
    std::shared_ptr<QString> m_lastFolder = std::make_shared<QString>();
};

} // namespace norvan
