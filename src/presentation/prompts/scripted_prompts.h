#pragma once

#include "presentation/prompts.h"

#include <QList>
#include <QObject>
#include <deque>

namespace norvan {

// Prompts for tests: records every question and answers from a script. A question without a
// scripted answer waits until `answer` is called, so a test can look at the screen meanwhile.
class ScriptedPrompts : public QObject, public Prompts {
    Q_OBJECT

public:
    struct Asked {
        // "confirm", "choose", "text", "amount", "pin", "newPin", the file and date questions
        // ("saveFile", "date", …) or a named dialog's key (dialogKey, prompts/dialog_registry.h:
        // "payment", "askPrice", …), the one its registration uses.
        QString kind;
        QString title;
        QString text;
        QStringList buttons;
        int current = -1; // a choice's row shown as chosen now
    };

    void script(QVariant answer) { m_script.push_back(std::move(answer)); }
    const QList<Asked>& asked() const { return m_asked; }
    bool waiting() const { return m_waiting; }
    // Answers the question that waits; a null answer is no / cancel.
    void answer(QVariant value);

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<int>> choose(ChooseRequest request) override;
    QCoro::Task<std::optional<QString>> text(TextRequest request) override;
    QCoro::Task<std::optional<qint64>> amount(AmountRequest request) override;
    QCoro::Task<std::optional<QString>> pin(PinRequest request) override;
    // Scripted with a PaymentInput, or a null answer for a closed dialog; its inputs are kept.
    QCoro::Task<std::optional<PaymentInput>> payment(PaymentDialogInputs inputs) override;
    const QList<PaymentDialogInputs>& payments() const { return m_payments; }
    // Scripted with the cents, a UnitsByLine, an OptionsByGroup, a QuickModsResult or a
    // FreeItemInput, or the notes' QStringList; a null answer for a closed dialog. The title is the
    // dialog's.
    QCoro::Task<std::optional<qint64>> askPrice(AskPriceRequest request) override;
    QCoro::Task<std::optional<UnitsByLine>> splitUnits(SplitUnitsRequest request) override;
    QCoro::Task<std::optional<OptionsByGroup>> productOptions(ProductOptionsRequest request) override;
    const QList<ProductOptionsRequest>& optionRequests() const { return m_optionRequests; }
    QCoro::Task<std::optional<UnitsByLine>> linkedExtras(LinkedExtrasRequest request) override;
    QCoro::Task<std::optional<QuickModsResult>> quickModifiers(QuickModifiersRequest request) override;
    QCoro::Task<std::optional<FreeItemInput>> freeItem(FreeItemRequest request) override;
    QCoro::Task<std::optional<QStringList>> accountNotes(AccountNotesRequest request) override;
    // Scripted with a CashCountInput (or cents for a typed total), a DenominationCount; the report
    // takes any answer. The text of a cash amount is its accept label.
    QCoro::Task<std::optional<CashCountInput>> cashAmount(CashAmountRequest request) override;
    QCoro::Task<std::optional<DenominationCount>> cashCount(CashCountRequest request) override;
    QCoro::Task<void> cashReport(CashReportRequest request) override;
    // Scripted with the option's JSON text, or a null answer; its requests are kept.
    QCoro::Task<std::optional<Json>> priceOption(PriceOptionRequest request) override;
    const QList<PriceOptionRequest>& priceOptions() const { return m_priceOptions; }
    // Scripted with a TableMoveResult, a UnitsByLine or a bool; a null answer closes it. The title
    // of a move is its mode ("move", "join", "units", "source").
    QCoro::Task<std::optional<TableMoveResult>> tableMove(TableMoveRequest request) override;
    QCoro::Task<std::optional<UnitsByLine>> moveUnits(MoveUnitsRequest request) override;
    QCoro::Task<std::optional<bool>> keepTariff(KeepTariffRequest request) override;
    const QList<TableMoveRequest>& tableMoves() const { return m_tableMoves; }
    const QList<KeepTariffRequest>& keepTariffs() const { return m_keepTariffs; }
    // Scripted with a QSizeF, and with the kind's key; the size's text is the starting size.
    QCoro::Task<std::optional<QSizeF>> floorDimensions(FloorDimensionsRequest request) override;
    QCoro::Task<std::optional<QString>> floorItemKind() override;
    // Configuration: a QStringList of methods; a bool for the mode switch and the restore; a
    // SetupEmployeeInput. The asked text of the mode dialog is its switch label.
    QCoro::Task<std::optional<QStringList>> paymentMethods(PaymentMethodsRequest request) override;
    QCoro::Task<bool> documentMode(DocumentModeRequest request) override;
    QCoro::Task<bool> restoreCopy(RestoreCopyRequest request) override;
    QCoro::Task<std::optional<SetupEmployeeInput>> setupEmployee() override;
    const QList<PaymentMethodsRequest>& paymentMethodRequests() const { return m_paymentMethods; }
    const QList<RestoreCopyRequest>& restoreRequests() const { return m_restores; }
    // The requests of the text and cash dialogs asked so far, for what they offered.
    const QList<CashAmountRequest>& cashAmounts() const { return m_cashAmounts; }
    const QList<CashReportRequest>& cashReports() const { return m_cashReports; }
    const QList<TextRequest>& texts() const { return m_texts; }
    // Scripted with true for an entry saved (the test saves it), anything else for a cancel. The
    // title is the editor's, the text the name it starts with.
    QCoro::Task<bool> replenishmentEditor(ReplenishmentEditorRequest request) override;
    const QList<ReplenishmentEditorRequest>& replenishmentEditors() const { return m_replenishmentEditors; }
    // The error lines a text dialog showed for refused answers; each refusal takes the next answer.
    const QStringList& textErrors() const { return m_textErrors; }
    // The sentences a PIN dialog's check showed for the scripted PINs it refused.
    const QStringList& pinRefusals() const { return m_pinRefusals; }
    // Scripted with the path (a QString) or the paths (a QStringList); the text is the suggested name.
    QCoro::Task<std::optional<QString>> saveFile(FileRequest request) override;
    QCoro::Task<std::optional<QStringList>> openFile(FileRequest request) override;
    QCoro::Task<std::optional<QString>> chooseFolder(FileRequest request) override;
    const QList<FileRequest>& files() const { return m_files; }
    // Scripted with true (save), false (discard) or a null answer; the title is the article's name.
    QCoro::Task<std::optional<bool>> productLeave(ProductLeaveRequest request) override;
    // Documents: scripted with a QDate, a DateRange or an InvoiceInput, or a null answer; the
    // receipt dialog with true for "Ver ficha". The requests are kept: a test presses "Imprimir
    // ticket" through a receipt request's print.
    QCoro::Task<std::optional<QDate>> date(DateRequest request) override;
    QCoro::Task<std::optional<DateRange>> dateRange(DateRangeRequest request) override;
    QCoro::Task<std::optional<InvoiceInput>> invoice(InvoiceRequest request) override;
    QCoro::Task<bool> receipt(ReceiptRequest request) override;
    const QList<DateRequest>& dates() const { return m_dates; }
    const QList<DateRangeRequest>& dateRanges() const { return m_dateRanges; }
    const QList<InvoiceRequest>& invoices() const { return m_invoices; }
    const QList<ReceiptRequest>& receipts() const { return m_receipts; }
    // The actions catalogue, scripted with the title of the entry to tap (or its index); a null
    // answer is "Volver". The title asked is the initial section.
    QCoro::Task<std::optional<int>> utilities(UtilitiesRequest request) override;
    const QList<UtilitiesRequest>& utilityRequests() const { return m_utilities; }

Q_SIGNALS:
    void questionAsked();
    void answered(QVariant value);

private:
    QCoro::Task<QVariant> next(Asked asked);
    QCoro::Task<QVariant> take();
    template <typename T> QCoro::Task<std::optional<T>> dialog(QString kind, QString title);

    std::deque<QVariant> m_script;
    QList<CashAmountRequest> m_cashAmounts;
    QList<CashReportRequest> m_cashReports;
    QList<TextRequest> m_texts;
    QList<ReplenishmentEditorRequest> m_replenishmentEditors;
    QList<PriceOptionRequest> m_priceOptions;
    QList<ProductOptionsRequest> m_optionRequests;
    QStringList m_textErrors;
    QStringList m_pinRefusals;
    QList<TableMoveRequest> m_tableMoves;
    QList<KeepTariffRequest> m_keepTariffs;
    QList<FileRequest> m_files;
    QList<Asked> m_asked;
    bool m_waiting = false;
    QList<PaymentMethodsRequest> m_paymentMethods;
    QList<PaymentDialogInputs> m_payments;
    QList<RestoreCopyRequest> m_restores;
    // Documents
    QList<DateRequest> m_dates;
    QList<DateRangeRequest> m_dateRanges;
    QList<InvoiceRequest> m_invoices;
    QList<ReceiptRequest> m_receipts;
    QList<UtilitiesRequest> m_utilities;
};

} // namespace norvan
