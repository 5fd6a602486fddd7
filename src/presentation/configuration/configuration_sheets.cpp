/*
 * Asks the user for the active payment methods, a switch of document mode, the go-ahead for a
 * restore, or a new employee. Each show function puts one sheet up through the navigator, awaits
 * the value its buttons pass to finish(), and turns that into a typed answer. Cancelling gives an
 * invalid QVariant where the answer carries data and false where it is a yes or no. The sheets
 * change no settings themselves: acting on the answer is left to the caller. The rules for what
 * may be saved stand apart from the widgets, in PaymentMethodsChoice and setupEmployeeErrors().
 */
#include "presentation/configuration/configuration_sheets.h"

#include "presentation/input/pin_entry_model.h"
#include "presentation/input/touch_pin_entry.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

// The sheet's column inside a scroll `width` wide, and the row of its buttons below it.
QVBoxLayout* scrolled(Sheet* sheet, const QString& title, int width, QHBoxLayout** buttons) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    layout->addWidget(sheetTitle(title, sheet));
    auto* content = new QWidget(sheet);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The scroll takes the spare height, so long content scrolls while the title and the buttons
    // stay in view.
    layout->addWidget(sheetScroll(content, width, sheet), 1);
    *buttons = new QHBoxLayout;
    (*buttons)->addStretch();
    layout->addLayout(*buttons);
    return column;
}

// Ticks for the payment methods. They edit m_choice, a working copy that reaches the caller only
// through the save button, so cancelling leaves nothing to undo.
class PaymentMethodsSheet : public Sheet {
public:
    explicit PaymentMethodsSheet(const PaymentMethodsRequest& request)
        : m_choice(PaymentMethodsChoice(request.methods)) {
        setObjectName(QStringLiteral("payment-methods-sheet"));
        QHBoxLayout* buttons;
        QVBoxLayout* column = scrolled(this, QStringLiteral("Formas de pago activas"), 420, &buttons);
        for (const auto& [key, label] : paymentMethodLabels()) {
            auto* tick = new QCheckBox(label, this);
            tick->setObjectName(QStringLiteral("payment-method-") + key);
            tick->setMinimumHeight(48);
            // Set before the signal is connected. Otherwise the initial ticks would run the
            // handler, which uses m_save before it is created and would also move the ticked keys
            // about in the list.
            tick->setChecked(m_choice.ticked(key));
            connect(tick, &QCheckBox::toggled, this, [this, key = key](bool on) {
                m_choice.toggle(key, on);
                m_save->setEnabled(m_choice.canSave());
            });
            column->addWidget(tick);
        }
        column->addWidget(wrappedLabel(
            QStringLiteral(
                "Invitaciones y crédito de cliente pendientes: no se registran como dinero recibido."),
            this));
        auto* cancel =
            sheetButton(QStringLiteral("Cancelar"), QStringLiteral("payment-methods-cancel"), this);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
        m_save = filledSheetButton(QStringLiteral("Guardar"), QStringLiteral("payment-methods-save"), this);
        // The handler has not run yet, so the button needs its first state here: it starts
        // disabled when the request names none of the offered methods.
        m_save->setEnabled(m_choice.canSave());
        connect(m_save, &QPushButton::clicked, this, [this] { finish(m_choice.methods()); });
        buttons->addWidget(cancel);
        buttons->addWidget(m_save);
    }

private:
    PaymentMethodsChoice m_choice;
    QPushButton* m_save;
};

// Explains the document mode and answers true if the user wants to switch. Closing answers false,
// and the sheet itself switches nothing.
class DocumentModeSheet : public Sheet {
public:
    explicit DocumentModeSheet(const DocumentModeRequest& request) {
        setObjectName(QStringLiteral("document-mode-sheet"));
        QHBoxLayout* buttons;
        QVBoxLayout* column = scrolled(this, QStringLiteral("Modo de los documentos"), 560, &buttons);
        column->addWidget(
            wrappedLabel(QStringLiteral("Ahora: ") + request.currentLabel +
                             QStringLiteral(". Cada documento guarda al emitirse su modo de control "
                                            "local, formación o uso real; cambiar el modo no "
                                            "convierte los anteriores."),
                         this));
        // The rows only inform: a pending item gets "…" in the caution colour and a done one "✓",
        // while the switch button stays enabled in both cases.
        for (const RealModeItem& item : request.checklist) {
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("mode-check-") + item.key);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* mark = new QLabel(item.done ? QStringLiteral("✓") : QStringLiteral("…"), row);
            mark->setStyleSheet(item.done ? themed(QStringLiteral("color: {success}; font-weight: bold;"))
                                          : themed(QStringLiteral("color: {caution}; font-weight: bold;")));
            mark->setFixedWidth(24);
            line->addWidget(mark, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->addWidget(wrappedLabel(item.label, row, true));
            texts->addWidget(wrappedLabel(item.help, row));
            line->addLayout(texts, 1);
            column->addWidget(row);
        }
        column->addWidget(wrappedLabel(
            QStringLiteral(
                "Esta versión no cumple todavía el Reglamento de sistemas de facturación: en uso real "
                "los documentos llevan «FISCAL NO CONECTADO · CONTROL INTERNO». No sustituye a un "
                "sistema de facturación conforme."),
            this, true));
        auto* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("mode-close"), this);
        connect(close, &QPushButton::clicked, this, [this] { finish(false); });
        auto* change = filledSheetButton(request.switchLabel, QStringLiteral("mode-switch"), this);
        connect(change, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(close);
        buttons->addWidget(change);
        // Focus given to the sheet lands on the button that changes nothing, so a key pressed too
        // early does not switch the mode.
        setFocusProxy(close);
    }
};

// A red panel of lines, the first in bold, that a restore must not pass unread.
QFrame* warningPanel(const QString& name, const QStringList& lines, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    // The name in the selector limits the rule to this frame. QLabel derives from QFrame, so a
    // plain QFrame selector would paint the background and rounded corners on each line as well.
    // Two panels on one sheet therefore need their own names.
    panel->setStyleSheet(
        QStringLiteral("QFrame#") + name +
        themed(QStringLiteral(
            " { background: {refusalContainer}; color: {onRefusalContainer}; border-radius: 8px; }")));
    auto* column = new QVBoxLayout(panel);
    for (qsizetype i = 0; i < lines.size(); ++i)
        column->addWidget(wrappedLabel(lines.at(i), panel, i == 0));
    return panel;
}

// Spells out what a restore replaces before the user goes on. True means the user chose to
// continue with the PIN; neither the PIN is asked for nor the copy restored here.
class RestoreCopySheet : public Sheet {
public:
    explicit RestoreCopySheet(const RestoreCopyRequest& request) {
        setObjectName(QStringLiteral("restore-copy-sheet"));
        setDismissible(false);
        QHBoxLayout* buttons;
        QVBoxLayout* column =
            scrolled(this, QStringLiteral("Restaurar copia · se reiniciará el TPV"), 600, &buttons);
        column->addWidget(
            wrappedLabel((request.withoutDigest ? QStringLiteral("Copia sin huella · ")
                                                : QStringLiteral("Copia comprobada (íntegra) · ")) +
                             request.fileName,
                         this));
        // A copy without a digest is announced three times: in the line above, in this panel and
        // in the text of the continue button. All three follow the same flag and must keep
        // agreeing.
        if (request.withoutDigest)
            column->addWidget(warningPanel(
                QStringLiteral("restore-no-digest"),
                {QStringLiteral("Esta copia no tiene huella: no se puede comprobar que no haya cambiado.")},
                this));
        auto* card = new QFrame(this);
        card->setFrameShape(QFrame::StyledPanel);
        auto* lines = new QVBoxLayout(card);
        for (const QString& line : request.summary)
            lines->addWidget(wrappedLabel(line, card));
        column->addWidget(card);
        if (!request.gaps.isEmpty()) {
            // The gaps are framed by an opening and a closing sentence: two gaps give a panel of
            // four lines, with the opening one in bold. With no gaps the panel is left out, since
            // its sentences would then be untrue.
            QStringList lines{QStringLiteral("Esta copia es anterior a documentos ya emitidos en este TPV:")};
            lines
                << request.gaps
                << QStringLiteral(
                       "Esos documentos no se pierden: quedan en la copia que se guarda antes de restaurar.");
            column->addWidget(warningPanel(QStringLiteral("restore-gaps"), lines, this));
        }
        column->addWidget(wrappedLabel(
            QStringLiteral("Todo lo registrado en este TPV después de la copia (") + request.modified +
                QStringLiteral(
                    "): cuentas abiertas, cobros a cuenta, fichajes y cambios de carta o ajustes, no "
                    "estará en la base restaurada. Queda guardado en la copia previa."),
            this));
        // The order told here, check, save the current database, replace, restart, is a promise to
        // the user. A change to the restore flow has to be matched in this text.
        QLabel* steps = wrappedLabel(
            QStringLiteral(
                "Se comprobará la copia y se guardará primero la base actual. No se mezclan datos. "
                "Después se reiniciará el TPV y tendrás que usar el PIN de la copia restaurada.") +
                (request.training ? QStringLiteral(" Usa solo copias ficticias de este terminal.")
                                  : QString()),
            this);
        steps->setObjectName(QStringLiteral("restore-steps"));
        column->addWidget(steps);
        auto* cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("restore-cancel"), this);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
        // Without a digest the owner confirms that a copy nobody can check is the one wanted.
        auto* go = filledSheetButton(request.withoutDigest ? QStringLiteral("Restaurar sin huella con el PIN")
                                                           : QStringLiteral("Continuar con el PIN"),
                                     QStringLiteral("restore-continue"), this);
        connect(go, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(cancel);
        buttons->addWidget(go);
        setFocusProxy(cancel);
    }
};

// Collects name, role and PIN of a new employee. It finishes with a SetupEmployeeInput only when
// setupEmployeeErrors() finds nothing; until then it stays open with the refusals beside the
// fields.
class SetupEmployeeSheet : public Sheet {
public:
    SetupEmployeeSheet() {
        setObjectName(QStringLiteral("setup-employee-sheet"));
        QHBoxLayout* buttons;
        QVBoxLayout* column = scrolled(this, QStringLiteral("Nuevo empleado"), 480, &buttons);
        column->addWidget(new QLabel(QStringLiteral("Nombre"), this));
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("wizard-employee-name"));
        m_name->setMinimumHeight(48);
        column->addWidget(m_name);
        m_nameError = sheetError(QStringLiteral("wizard-employee-name-error"), this);
        column->addWidget(m_nameError);
        // As the PIN's lines: a refusal speaks of the name typed before, not of the new one.
        connect(m_name, &QLineEdit::textChanged, m_nameError, &QLabel::hide);
        auto* chips = new QHBoxLayout;
        m_waiter = sheetChip(QStringLiteral("Camarero"), QStringLiteral("wizard-employee-waiter"), this);
        m_manager = sheetChip(QStringLiteral("Encargado"), QStringLiteral("wizard-employee-manager"), this);
        connect(m_waiter, &QPushButton::clicked, this, [this] { choose(StaffRole::waiter); });
        connect(m_manager, &QPushButton::clicked, this, [this] { choose(StaffRole::manager); });
        chips->addWidget(m_waiter);
        chips->addWidget(m_manager);
        chips->addStretch();
        column->addLayout(chips);
        TouchPinEntryOptions options;
        options.label = QStringLiteral("PIN (6 a 12 cifras)");
        options.fieldKey = QStringLiteral("wizard-employee-pin");
        // The name comes first and gets the focus through the proxy set at the end, so the PIN
        // field must not claim it.
        options.autofocus = false;
        options.withConfirmation = true;
        // The entry shows the errors under its own fields.
        options.validator = [this](const QString&) { return errors().pin; };
        // The argument is ignored because the repetition can only be judged against the first PIN,
        // and errors() reads both fields itself.
        options.confirmationValidator = [this](const QString&) { return errors().repeat; };
        // Both validators reach the fields through m_pin, so neither may be called before this
        // assignment is done.
        m_pin = new TouchPinEntry(options, this);
        // The same upper limit as in setupEmployeeErrors(): a thirteenth digit cannot be typed,
        // and the lower limit of six is left to the check. The two places must change together.
        m_pin->field()->setMaxLength(12);
        m_pin->confirmationField()->setMaxLength(12);
        connect(m_pin, &TouchPinEntry::submitted, this, [this] { submit(); });
        column->addWidget(m_pin);
        auto* cancel =
            sheetButton(QStringLiteral("Cancelar"), QStringLiteral("wizard-employee-cancel"), this);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
        auto* add = filledSheetButton(QStringLiteral("Añadir"), QStringLiteral("wizard-employee-save"), this);
        connect(add, &QPushButton::clicked, this, [this] { submit(); });
        buttons->addWidget(cancel);
        buttons->addWidget(add);
        // Called once both chips exist, since it marks one and unmarks the other. It makes the
        // chips agree with m_role from the start.
        choose(StaffRole::waiter);
        setFocusProxy(m_name);
    }

private:
    void choose(StaffRole role) {
        m_role = role;
        setChipChosen(m_waiter, role == StaffRole::waiter);
        setChipChosen(m_manager, role == StaffRole::manager);
    }
    SetupEmployeeErrors errors() const {
        return setupEmployeeErrors(m_name->text(), m_pin->text(), m_pin->confirmation());
    }
    // Reached from the add button and from the PIN entry's submitted signal. The name's error and
    // the PIN's errors are both brought up to date before the return, so the user sees every
    // refusal at once and an outdated name error disappears.
    void submit() {
        const SetupEmployeeErrors found = errors();
        m_nameError->setText(found.name.value_or(QString()));
        m_nameError->setVisible(found.name.has_value());
        m_pin->validate();
        if (found.any())
            return;
        // The name goes out as typed, outer spaces included, because the check trims only a copy
        // of it.
        finish(QVariant::fromValue(SetupEmployeeInput{m_name->text(), m_pin->text(), m_role}));
    }

    QLineEdit* m_name;
    QLabel* m_nameError;
    QPushButton* m_waiter;
    QPushButton* m_manager;
    TouchPinEntry* m_pin;
    StaffRole m_role = StaffRole::waiter;
};

} // namespace

// The keys are those found in the stored setting, the labels are what the user reads, and the
// order is that of the ticks. A key added here becomes a tick and counts for canSave(), but the
// default in fromSetting() is a separate text.
const QList<std::pair<QString, QString>>& paymentMethodLabels() {
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("cash"), QStringLiteral("Efectivo")},
        {QStringLiteral("card"), QStringLiteral("Tarjeta")},
        {QStringLiteral("bizum"), QStringLiteral("Bizum")}};
    return labels;
}

// Reads the comma-separated setting. An empty one stands for all three methods. Duplicates are
// dropped at their later place, so "card,cash,card" gives card, cash. Keys are neither trimmed nor
// compared with the known labels: "cash, card" yields "cash" and " card", and the second does not
// match the card tick.
PaymentMethodsChoice PaymentMethodsChoice::fromSetting(const QString& setting) {
    const QString stored = setting.isEmpty() ? QStringLiteral("cash,card,bizum") : setting;
    QStringList methods;
    for (const QString& key : stored.split(QLatin1Char(','))) {
        if (!methods.contains(key))
            methods << key;
    }
    return PaymentMethodsChoice(methods);
}

// Removing first keeps the key from appearing twice when it is switched on again. It also makes
// the order that of ticking: from cash, card, bizum, switching cash off and on leaves card, bizum,
// cash.
void PaymentMethodsChoice::toggle(const QString& key, bool on) {
    m_methods.removeAll(key);
    if (on)
        m_methods << key;
}

// At least one method with a label must be chosen. A list that holds only unknown keys does not
// count, since the user would see no tick for it.
bool PaymentMethodsChoice::canSave() const {
    for (const auto& [key, label] : paymentMethodLabels()) {
        if (m_methods.contains(key))
            return true;
    }
    return false;
}

// Checks the three inputs together and returns a sentence for each refusal, so an empty name and a
// short PIN are reported in one go. It uses no widgets, and the sheet calls it both for its own
// name line and through the PIN entry's validators.
SetupEmployeeErrors setupEmployeeErrors(const QString& name, const QString& pin, const QString& repeated) {
    // Anchored so that the whole text must match. Without that, thirteen digits would pass on
    // their first twelve, and "a123456" on its tail.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("\\d{6,12}")));
    SetupEmployeeErrors errors;
    if (name.trimmed().isEmpty())
        errors.name = QStringLiteral("Escribe el nombre.");
    // The repetition is compared only once the PIN itself is valid. With "12345" and "999" the
    // user is told about the length alone, not about a mismatch that a new PIN would settle
    // anyway.
    if (!digits.match(pin).hasMatch())
        errors.pin = QStringLiteral("Usa entre 6 y 12 cifras.");
    else
        errors.repeat = pinMismatchError(pin, repeated);
    return errors;
}

// Gives the chosen keys, or nullopt when the user cancels or there is no navigator. The caller
// must treat nullopt as "leave the setting alone", not as an empty choice.
QCoro::Task<std::optional<QStringList>> showPaymentMethods(QPointer<Navigator> navigator,
                                                           PaymentMethodsRequest request) {
    // The pointer turns null when the navigator is destroyed, which can happen before this flow
    // gets to run.
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new PaymentMethodsSheet(request));
    // The cancel button finishes with an invalid QVariant. toStringList() would turn that into an
    // empty list, so it has to be caught first.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QStringList>(answer.toStringList());
}

// True only if the switch button was pressed. An invalid answer also converts to false, so a sheet
// that ends without a choice leaves the mode as it is.
QCoro::Task<bool> showDocumentMode(QPointer<Navigator> navigator, DocumentModeRequest request) {
    if (!navigator)
        co_return false;
    const QVariant answer = co_await navigator->showSheet(new DocumentModeSheet(request));
    co_return answer.toBool();
}

// A missing navigator, the cancel button and an invalid answer all come back as false, so a
// restore goes ahead only on an explicit yes.
QCoro::Task<bool> showRestoreCopy(QPointer<Navigator> navigator, RestoreCopyRequest request) {
    if (!navigator)
        co_return false;
    const QVariant answer = co_await navigator->showSheet(new RestoreCopySheet(request));
    co_return answer.toBool();
}

QCoro::Task<std::optional<SetupEmployeeInput>> showSetupEmployee(QPointer<Navigator> navigator) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new SetupEmployeeSheet);
    // Tests for the type and not just for a valid value: the invalid QVariant of a cancel cannot
    // be converted, and value() would otherwise hand back a default-constructed employee.
    if (!answer.canConvert<SetupEmployeeInput>())
        co_return std::nullopt;
    co_return std::optional(answer.value<SetupEmployeeInput>());
}

} // namespace norvan
