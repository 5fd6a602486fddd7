/*
 * Answers the application's prompts from a queue of prepared values, or from a later call to
 * answer(), with no widgets involved. Each prompt describes its question in an Asked record and
 * hands it to next(), which logs it and gets a QVariant from take(); the prompt then converts that
 * value to its own result type. An invalid QVariant stands for a dismissed dialog: it becomes an
 * empty optional, or false where the prompt returns a bool. Several prompts also keep their whole
 * request, because the record holds only a few texts.
 */
#include "presentation/prompts/scripted_prompts.h"

#include "presentation/prompts/ask_price_model.h"
#include "presentation/prompts/dialog_registry.h"
#include "presentation/prompts/free_item_model.h"
#include "presentation/prompts/quick_modifiers_model.h"

#include <QCoro/QCoroSignal>

namespace norvan {

// The flag is cleared before the signal, because a coroutine resumed by it may ask its next
// question and set the flag again. The value is only emitted, not added to the script, so it
// reaches a prompt that is already waiting.
void ScriptedPrompts::answer(QVariant value) {
    m_waiting = false;
    Q_EMIT answered(std::move(value));
}

// The question is logged before take() emits questionAsked, so a listener already finds it as the
// last entry of m_asked.
QCoro::Task<QVariant> ScriptedPrompts::next(Asked asked) {
    m_asked.append(std::move(asked));
    const QVariant value = co_await take();
    co_return value;
}

// Gets one answer without logging a question, which lets text() and pin() ask again under the same
// record. questionAsked is emitted on both paths, once per answer fetched.
QCoro::Task<QVariant> ScriptedPrompts::take() {
    if (!m_script.empty()) {
        QVariant value = m_script.front();
        // The value leaves the queue before the signal, so a listener sees only the answers still
        // to come.
        m_script.pop_front();
        Q_EMIT questionAsked();
        co_return value;
    }
    // Set before the signal so that a listener can tell an open question from a scripted one. The
    // wait on `answered` starts only after questionAsked returns, so answer() has to be called
    // after that, not from inside a directly connected handler.
    m_waiting = true;
    Q_EMIT questionAsked();
    const QVariant value = co_await qCoro(this, &ScriptedPrompts::answered);
    co_return value;
}

// Script a bool here, not a button label: toBool() reads nearly any non-empty text as true,
// "Cancelar" included. An empty yesLabel leaves a single button in the record.
QCoro::Task<bool> ScriptedPrompts::confirm(ConfirmRequest request) {
    QStringList buttons;
    if (!request.yesLabel.isEmpty())
        buttons.append(request.yesLabel);
    buttons.append(request.noLabel);
    Asked asked{QStringLiteral("confirm"), request.title, request.text, buttons};
    const QVariant value = co_await next(std::move(asked));
    co_return value.toBool();
}

QCoro::Task<std::optional<int>> ScriptedPrompts::choose(ChooseRequest request) {
    Asked asked{QStringLiteral("choose"), request.title, request.subtitle, request.options, request.current};
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<int>(value.toInt());
}

// Repeats until an answer is accepted or the prompt is dismissed. With a refused value and then a
// good one in the script, m_asked gains one entry, m_textErrors gains one and two values are used
// up.
QCoro::Task<std::optional<QString>> ScriptedPrompts::text(TextRequest request) {
    m_texts.append(request);
    Asked asked{QStringLiteral("text"), request.title, request.label, {}};
    QVariant value = co_await next(std::move(asked));
    // As the dialog does: a refused answer shows its error and the dialog waits for another.
    while (value.isValid()) {
        const QString error = textAnswerError(request, value.toString());
        // The check receives the text as scripted, while the caller receives it trimmed.
        if (error.isEmpty())
            co_return value.toString().trimmed();
        m_textErrors.append(error);
        value = co_await take();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> ScriptedPrompts::amount(AmountRequest request) {
    Asked asked{QStringLiteral("amount"), request.title, request.label, {}};
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<qint64>(value.toLongLong());
}

// The kind tells the choice of a new PIN from the entry of an existing one. Without a check
// function the first answer is accepted as it is.
QCoro::Task<std::optional<QString>> ScriptedPrompts::pin(PinRequest request) {
    Asked asked{request.newPin ? QStringLiteral("newPin") : QStringLiteral("pin"),
                request.title,
                request.subtitle,
                {}};
    QVariant value = co_await next(std::move(asked));
    // As the dialog does: a refused PIN shows its sentence and the dialog waits for another.
    while (value.isValid() && request.check) {
        QCoro::Task<QString> checked = request.check(value.toString());
        const QString refusal = co_await checked;
        if (refusal.isEmpty())
            break;
        m_pinRefusals.append(refusal);
        // take() rather than next(), so a refused PIN adds to m_pinRefusals but not to m_asked.
        value = co_await take();
    }
    // Reached after an accepted PIN as well as after a dismissal, whether at the first question or
    // following refusals.
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(value.toString());
}

QCoro::Task<std::optional<PaymentInput>> ScriptedPrompts::payment(PaymentDialogInputs inputs) {
    m_payments.append(inputs);
    Asked asked{QString::fromLatin1(dialogKey::payment), inputs.label, {}, inputs.methods};
    const QVariant value = co_await next(std::move(asked));
    // An invalid QVariant converts to nothing, so this one test covers both a dismissal and a
    // value of another type.
    if (!value.canConvert<PaymentInput>())
        co_return std::nullopt;
    co_return std::optional<PaymentInput>(value.value<PaymentInput>());
}

// Shared path for prompts whose record needs only a kind and a title. A value that cannot become T
// ends like a dismissal. canConvert() judges the type and not the content, so for qint64 the text
// "250" is accepted and gives 250.
template <typename T> QCoro::Task<std::optional<T>> ScriptedPrompts::dialog(QString kind, QString title) {
    Asked asked{std::move(kind), std::move(title), {}, {}};
    const QVariant value = co_await next(std::move(asked));
    if (!(value.isValid() && value.canConvert<T>()))
        co_return std::nullopt;
    co_return std::optional<T>(value.value<T>());
}

QCoro::Task<std::optional<qint64>> ScriptedPrompts::askPrice(AskPriceRequest request) {
    // The title comes from the model, so the record follows any change to its wording.
    const QString title = AskPriceModel(request.name, request.units).title();
    const std::optional<qint64> cents =
        co_await dialog<qint64>(QString::fromLatin1(dialogKey::askPrice), title);
    co_return cents;
}

// Builds its record directly instead of using dialog(), because it also logs the explanation. The
// conversion rule is the same.
QCoro::Task<std::optional<UnitsByLine>> ScriptedPrompts::splitUnits(SplitUnitsRequest request) {
    Asked asked{QString::fromLatin1(dialogKey::splitUnits), request.title, request.explanation, {}};
    const QVariant value = co_await next(std::move(asked));
    if (!(value.isValid() && value.canConvert<UnitsByLine>()))
        co_return std::nullopt;
    co_return std::optional(value.value<UnitsByLine>());
}

QCoro::Task<std::optional<OptionsByGroup>> ScriptedPrompts::productOptions(ProductOptionsRequest request) {
    // Kept whole because the record shows only the product's name, not the modifier groups or the
    // tariff.
    m_optionRequests.append(request);
    const std::optional<OptionsByGroup> options =
        co_await dialog<OptionsByGroup>(QString::fromLatin1(dialogKey::productOptions), request.product.name);
    co_return options;
}

// The answer is returned without being compared with the extras on offer, so its line ids have to
// be right in the script.
QCoro::Task<std::optional<UnitsByLine>> ScriptedPrompts::linkedExtras(LinkedExtrasRequest request) {
    Q_UNUSED(request);
    const std::optional<UnitsByLine> units = co_await dialog<UnitsByLine>(
        QString::fromLatin1(dialogKey::linkedExtras), QStringLiteral("¿Qué extras retiras?"));
    co_return units;
}

QCoro::Task<std::optional<QuickModsResult>> ScriptedPrompts::quickModifiers(QuickModifiersRequest request) {
    // A temporary model supplies just the title, which does not depend on the key. Its submit() is
    // not run, so the scripted note is not trimmed and no session check takes place.
    const QString title = QuickModifiersModel(request, QString()).title();
    const std::optional<QuickModsResult> result =
        co_await dialog<QuickModsResult>(QString::fromLatin1(dialogKey::quickModifiers), title);
    co_return result;
}

QCoro::Task<std::optional<FreeItemInput>> ScriptedPrompts::freeItem(FreeItemRequest request) {
    // The model serves for the title alone; the scripted FreeItemInput does not pass through it.
    const QString title = FreeItemModel(request, QString()).title();
    const std::optional<FreeItemInput> item =
        co_await dialog<FreeItemInput>(QString::fromLatin1(dialogKey::freeItem), title);
    co_return item;
}

QCoro::Task<std::optional<QStringList>> ScriptedPrompts::accountNotes(AccountNotesRequest request) {
    Asked asked{QString::fromLatin1(dialogKey::accountNotes),
                QStringLiteral("Notas de la cuenta"),
                {},
                request.notes};
    const QVariant value = co_await next(std::move(asked));
    // An empty list is still a valid QVariant, so removing all the notes differs from dismissing
    // the dialog.
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<QStringList>(value.toStringList());
}

QCoro::Task<std::optional<CashCountInput>> ScriptedPrompts::cashAmount(CashAmountRequest request) {
    m_cashAmounts.append(request);
    Asked asked{QString::fromLatin1(dialogKey::cashAmount), request.title, request.acceptLabel, {}};
    const QVariant value = co_await next(std::move(asked));
    // Two forms of answer are accepted. A full CashCountInput must be stored as exactly that type;
    // being convertible to it is not enough.
    if (value.canConvert<CashCountInput>() && value.userType() == qMetaTypeId<CashCountInput>())
        co_return value.value<CashCountInput>();
    if (!value.isValid())
        co_return std::nullopt;
    // A bare number is the short form: 5000 gives a CashCountInput with its first member empty and
    // 5000 as the second.
    co_return std::optional<CashCountInput>(CashCountInput{{}, value.toLongLong()});
}

QCoro::Task<std::optional<DenominationCount>> ScriptedPrompts::cashCount(CashCountRequest request) {
    const std::optional<DenominationCount> count =
        co_await dialog<DenominationCount>(QString::fromLatin1(dialogKey::cashCount), request.title);
    co_return count;
}

QCoro::Task<void> ScriptedPrompts::cashReport(CashReportRequest request) {
    m_cashReports.append(request);
    Asked asked{QString::fromLatin1(dialogKey::cashReport), request.title, {}, {}};
    // There is no result to return, yet the caller stays suspended until an answer arrives. The
    // report therefore uses up one scripted value, whatever it holds.
    co_await next(std::move(asked));
}

// Nothing is written to the request's store here. The scripted bool is the whole effect, so a true
// answer leaves the store as it was.
QCoro::Task<bool> ScriptedPrompts::replenishmentEditor(ReplenishmentEditorRequest request) {
    m_replenishmentEditors.append(request);
    Asked asked{QString::fromLatin1(dialogKey::replenishmentEditor),
                replenishmentEditorTitle(request),
                replenishmentEditorName(request),
                {}};
    const QVariant value = co_await next(std::move(asked));
    co_return value.toBool();
}

QCoro::Task<std::optional<QStringList>> ScriptedPrompts::paymentMethods(PaymentMethodsRequest request) {
    m_paymentMethods.append(request);
    // An empty list comes back as an answer with no methods, not as a dismissal.
    const std::optional<QStringList> methods = co_await dialog<QStringList>(
        QString::fromLatin1(dialogKey::paymentMethods), QStringLiteral("Formas de pago activas"));
    co_return methods;
}

QCoro::Task<bool> ScriptedPrompts::documentMode(DocumentModeRequest request) {
    Asked asked{QString::fromLatin1(dialogKey::documentMode),
                QStringLiteral("Modo de los documentos"),
                request.switchLabel,
                {QStringLiteral("Cerrar"), request.switchLabel}};
    const QVariant value = co_await next(std::move(asked));
    // Needs a scripted bool, as confirm() does; the text "Cerrar" would read as true.
    co_return value.toBool();
}

QCoro::Task<std::optional<Json>> ScriptedPrompts::priceOption(PriceOptionRequest request) {
    m_priceOptions.append(request);
    Asked asked{QString::fromLatin1(dialogKey::priceOption), request.title, {}, {}};
    const QVariant value = co_await next(std::move(asked));
    // The answer is scripted as JSON text. A dismissal becomes a null Json, so the object test
    // below turns it away together with arrays, numbers and other non-objects.
    const Json parsed = value.isValid() ? parseJson(value.toString()) : Json();
    if (!parsed.is_object())
        co_return std::nullopt;
    co_return std::optional<Json>(parsed);
}

QCoro::Task<std::optional<TableMoveResult>> ScriptedPrompts::tableMove(TableMoveRequest request) {
    // Indexed by the numeric value of request.mode, so the order must match that enumeration and a
    // new mode needs its entry here. The chosen word is logged as the title of the question.
    static const QStringList modes{QStringLiteral("move"), QStringLiteral("join"), QStringLiteral("units"),
                                   QStringLiteral("source")};
    m_tableMoves.append(request);
    const std::optional<TableMoveResult> result = co_await dialog<TableMoveResult>(
        QString::fromLatin1(dialogKey::tableMove), modes.at(int(request.mode)));
    co_return result;
}

QCoro::Task<std::optional<UnitsByLine>> ScriptedPrompts::moveUnits(MoveUnitsRequest request) {
    const std::optional<UnitsByLine> units =
        co_await dialog<UnitsByLine>(QString::fromLatin1(dialogKey::moveUnits), request.targetName);
    co_return units;
}

// Three outcomes have to stay apart: true, false and an empty optional for a dismissal. A scripted
// false is a valid QVariant, so dialog() returns it as an answer.
QCoro::Task<std::optional<bool>> ScriptedPrompts::keepTariff(KeepTariffRequest request) {
    m_keepTariffs.append(request);
    const std::optional<bool> keep =
        co_await dialog<bool>(QString::fromLatin1(dialogKey::keepTariff), request.nextName);
    co_return keep;
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::saveFile(FileRequest request) {
    // m_files is shared by the three file prompts in the order they are asked; the kind in m_asked
    // tells them apart.
    m_files.append(request);
    Asked asked{QStringLiteral("saveFile"), request.title, request.suggestedName, {}};
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(value.toString());
}

QCoro::Task<std::optional<QStringList>> ScriptedPrompts::openFile(FileRequest request) {
    m_files.append(request);
    Asked asked{QStringLiteral("openFile"), request.title, request.suggestedName, {}};
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    // toStringList() also takes a single string, so one path may be scripted without wrapping it
    // in a list.
    co_return std::optional<QStringList>(value.toStringList());
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::chooseFolder(FileRequest request) {
    m_files.append(request);
    Asked asked{QStringLiteral("chooseFolder"), request.title, request.suggestedName, {}};
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(value.toString());
}

// The current size is logged as one text, for example "8 × 5", while the answer has to be scripted
// as a QSizeF.
QCoro::Task<std::optional<QSizeF>> ScriptedPrompts::floorDimensions(FloorDimensionsRequest request) {
    Asked asked{QString::fromLatin1(dialogKey::floorDimensions),
                QStringLiteral("Medidas exactas del dibujo"),
                QString::number(request.width) + QStringLiteral(" × ") + QString::number(request.height),
                {}};
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<QSizeF>(value.toSizeF());
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::floorItemKind() {
    Asked asked{QString::fromLatin1(dialogKey::floorItemKind), QStringLiteral("Añadir dibujo"), {}, {}};
    // The kind is returned as scripted, without being compared with a list of known kinds.
    const QVariant value = co_await next(std::move(asked));
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(value.toString());
}

// True means only that the user chose to go on. Despite the button's label, no PIN is asked for
// here.
QCoro::Task<bool> ScriptedPrompts::restoreCopy(RestoreCopyRequest request) {
    m_restores.append(request);
    Asked asked{QString::fromLatin1(dialogKey::restoreCopy),
                QStringLiteral("Restaurar copia · se reiniciará el TPV"),
                request.fileName,
                {QStringLiteral("Cancelar"), QStringLiteral("Continuar con el PIN")}};
    const QVariant value = co_await next(std::move(asked));
    co_return value.toBool();
}

QCoro::Task<std::optional<SetupEmployeeInput>> ScriptedPrompts::setupEmployee() {
    const std::optional<SetupEmployeeInput> input = co_await dialog<SetupEmployeeInput>(
        QString::fromLatin1(dialogKey::setupEmployee), QStringLiteral("Nuevo empleado"));
    co_return input;
}

// Has the same three outcomes as keepTariff(), so the caller must test for a value before reading
// the bool.
QCoro::Task<std::optional<bool>> ScriptedPrompts::productLeave(ProductLeaveRequest request) {
    const std::optional<bool> save =
        co_await dialog<bool>(QString::fromLatin1(dialogKey::productLeave), request.name);
    co_return save;
}

// --- Documents ---------------------------------------------------------------------------------
QCoro::Task<std::optional<QDate>> ScriptedPrompts::date(DateRequest request) {
    // The record carries the title alone, so the rest of the request can be read only from this
    // list.
    m_dates.append(request);
    const std::optional<QDate> chosen = co_await dialog<QDate>(QStringLiteral("date"), request.title);
    co_return chosen;
}

QCoro::Task<std::optional<DateRange>> ScriptedPrompts::dateRange(DateRangeRequest request) {
    m_dateRanges.append(request);
    const std::optional<DateRange> chosen =
        co_await dialog<DateRange>(QStringLiteral("dateRange"), request.title);
    co_return chosen;
}

QCoro::Task<std::optional<InvoiceInput>> ScriptedPrompts::invoice(InvoiceRequest request) {
    m_invoices.append(request);
    // The document's number serves as the title, which identifies the document in the log.
    const std::optional<InvoiceInput> input =
        co_await dialog<InvoiceInput>(QString::fromLatin1(dialogKey::invoice), request.document.number);
    co_return input;
}

QCoro::Task<bool> ScriptedPrompts::receipt(ReceiptRequest request) {
    m_receipts.append(request);
    // The buttons depend on what the request offers: with both history and print there are three,
    // with neither only "Cerrar". The bool returned does not say which optional button was meant.
    QStringList buttons;
    if (request.history)
        buttons.append(QStringLiteral("Ver ficha"));
    buttons.append(QStringLiteral("Cerrar"));
    if (request.print)
        buttons.append(QStringLiteral("Imprimir ticket"));
    Asked asked{QString::fromLatin1(dialogKey::receipt), request.title, request.lines.join(QLatin1Char('\n')),
                buttons};
    const QVariant value = co_await next(std::move(asked));
    co_return value.toBool();
}

// The answer may be an action's title or its index. The section is logged in the title's place and
// the action titles as the options.
QCoro::Task<std::optional<int>> ScriptedPrompts::utilities(UtilitiesRequest request) {
    m_utilities.append(request);
    QStringList titles;
    for (const UtilityAction& action : std::as_const(request.actions))
        titles.append(action.title);
    Asked asked{QString::fromLatin1(dialogKey::utilities), request.initialSection, request.hint, titles};
    const QVariant value = co_await next(std::move(asked));
    // Text is tested first because toInt() would turn a title into 0, the first action. Even "2"
    // is looked up as a title; an unknown one gives an empty optional, and of two equal titles the
    // first is taken.
    if (value.typeId() == QMetaType::QString) {
        const qsizetype index = titles.indexOf(value.toString());
        if (!(index >= 0))
            co_return std::nullopt;
        co_return std::optional<int>(int(index));
    }
    if (!value.isValid())
        co_return std::nullopt;
    co_return std::optional<int>(value.toInt());
}

} // namespace norvan
