/*
 * Builds the settings rows of one section and runs the flow behind each. businessSettingsRows()
 * picks the rows by section kind and by the session's rights, and BusinessSettingsPanel turns them
 * into widgets whose clicks start the flows through startMainFlow. A flow asks with prompts,
 * checks that the context still exists, and hands its write to MainContext::act() as an operation.
 * The flows hold the context as a bare pointer, so after a wait the guard taken from lifetime()
 * must be tested before the pointer is used again.
 */
#include "presentation/configuration/business_settings.h"

#include "data/cash/cash_operations.h"
#include "data/documents/document_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/audit_text.h"
#include "domain/plural.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/configuration/configuration_sheets.h"
#include "presentation/prompts.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/page_parts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

using SRow = SettingsRow; // short, for the row tables below

// A mode without a label is shown by its key, so an unknown value stays visible.
QString modeLabel(const QString& mode) {
    for (const auto& [key, label] : DocumentOperations::documentModeLabels()) {
        if (key == mode)
            return label;
    }
    return mode;
}

// Pads with a leading zero: 7 gives "07", 12 stays "12".
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Zero is the stored form of "off" and gets a word of its own; other values take the singular or
// plural unit.
QString minutesText(int minutes) {
    return minutes == 0 ? QStringLiteral("Desactivado")
                        : QStringLiteral("Tras ") + countLabel(minutes, u"minuto", u"minutos") +
                              QStringLiteral(" desde la última comanda");
}

// Writes one setting through act() instead of directly. The parameters are values and the
// operation captures copies of them, so neither depends on the caller's variables while the write
// is pending.
QCoro::Task<void> save(MainContext* state, QString key, QString value) {
    PosStore* store = &state->store();
    MainContext::Operation write = [store, key, value](const OneOffAuthorization*) -> QCoro::Task<void> {
        store->setSetting(key, value);
        co_return;
    };
    ActOptions options;
    co_await state->act(std::move(write), std::move(options));
}

// A choice among numbers shown as "<n> <unit>", 0 as "Desactivado"; none when cancelled.
QCoro::Task<std::optional<int>> chooseNumber(MainContext* state, QString title, QList<int> values,
                                             QString unit) {
    ChooseRequest request;
    request.title = title;
    // One option per value in the same order, since the answer comes back as an index. With {0,
    // 60, 120, 300}, index 2 is shown as "120 segundos" and returns 120.
    for (const int value : values)
        request.options << (value == 0 ? QStringLiteral("Desactivado") : QString::number(value) + unit);
    const std::optional<int> chosen = co_await state->prompts().choose(std::move(request));
    // Cancelling gives none, which callers must tell apart from a chosen 0, the value for "off".
    if (!chosen || *chosen < 0 || *chosen >= values.size())
        co_return std::nullopt;
    const std::optional<int> value = values.at(*chosen);
    co_return value;
}

// A non-empty answer without surrounding blanks; none when cancelled or left empty.
QCoro::Task<std::optional<QString>> askText(MainContext* state, QString title, QString label,
                                            QString initial) {
    TextRequest request;
    request.title = title;
    request.label = label;
    request.initial = initial;
    request.required = true; // these fields are never emptied here
    const std::optional<QString> answer = co_await state->prompts().text(std::move(request));
    // An answer of blanks alone counts as no answer, so callers can save what they get without
    // another test.
    if (!answer || answer->trimmed().isEmpty())
        co_return std::nullopt;
    const std::optional<QString> trimmed = answer->trimmed();
    co_return trimmed;
}

} // namespace

namespace business_settings {

// Uses local time to the minute, without a colon because Windows file names cannot contain one:
// 09:07 ends in "_0907". Two copies within the same minute get the same name.
QString fullCopyFileName(const QDateTime& now) {
    return QStringLiteral("Norvan-Vantela-") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmm")) +
           QStringLiteral(".sqlite");
}

QCoro::Task<void> setResetSoldOut(MainContext* state, bool on) {
    const QString key = QStringLiteral("resetSoldOutDaily");
    // Settings are stored as text, so the switch is written as one of these two words.
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    co_await save(state, key, value);
}

QCoro::Task<void> chooseNeglectedMinutes(MainContext* state) {
    // Taken before the prompt opens. If the context is destroyed while the user is choosing, this
    // turns null and `state` must not be touched any more.
    const QPointer<QObject> self(state->lifetime());
    const QList<int> choices{0, 10, 15, 20, 30, 45, 60};
    const QString title = QStringLiteral("Minutos sin comanda");
    const QString unit = QStringLiteral(" minutos");
    const std::optional<int> minutes = co_await chooseNumber(state, title, choices, unit);
    if (self && minutes) {
        const QString key = QStringLiteral("neglectedMinutes");
        const QString value = QString::number(*minutes);
        co_await save(state, key, value);
    }
}

QCoro::Task<void> chooseCutoff(MainContext* state) {
    const QPointer<QObject> self(state->lifetime());
    ChooseRequest request;
    request.title = QStringLiteral("Hora de corte");
    // The options run from 00:00 to 23:00 in order, so the chosen index is the hour itself.
    for (int hour = 0; hour < 24; ++hour)
        request.options << twoDigits(hour) + QStringLiteral(":00");
    const std::optional<int> hour = co_await state->prompts().choose(std::move(request));
    if (!self || !hour)
        co_return;
    PosStore* store = &state->store();
    // The cutoff is kept in minutes after midnight: option 6 becomes 360, which the settings row
    // turns back into "06:00".
    const int minutes = *hour * 60;
    // Goes through CashOperations, not through save(), although the flow is otherwise that of a
    // plain setting.
    MainContext::Operation write = [store, minutes](const OneOffAuthorization*) -> QCoro::Task<void> {
        CashOperations(*store).setBusinessCutoff(minutes);
        co_return;
    };
    ActOptions options;
    co_await state->act(std::move(write), std::move(options));
}

QCoro::Task<void> chooseAutoLock(MainContext* state) {
    const QPointer<QObject> self(state->lifetime());
    const QList<int> choices{0, 60, 120, 300};
    const QString title = QStringLiteral("Bloqueo por inactividad");
    const QString unit = QStringLiteral(" segundos");
    const std::optional<int> seconds = co_await chooseNumber(state, title, choices, unit);
    if (!self || !seconds)
        co_return;
    const QString key = QStringLiteral("autoLockSeconds");
    const QString value = QString::number(*seconds);
    co_await save(state, key, value);
    // save() was a second wait, so the guard is tested again before the context is read. The
    // activity hook is optional and runs after the save, not before it.
    if (self && state->features().activity)
        state->features().activity();
}

QCoro::Task<void> editBusinessName(MainContext* state) {
    const QPointer<QObject> self(state->lifetime());
    const QString title = QStringLiteral("Establecimiento");
    const QString label = QStringLiteral("Nombre");
    // Copied before the prompt opens, as the starting text; the screen data is not read again
    // afterwards.
    const QString current = state->data().businessName;
    const std::optional<QString> name = co_await askText(state, title, label, current);
    const QString key = QStringLiteral("businessName");
    if (self && name)
        co_await save(state, key, *name);
}

// Edits any text setting by its key; the title doubles as the field's label. The starting text
// comes from the store, not from the screen data as the business name does. A blank answer leaves
// the stored text as it was.
QCoro::Task<void> editText(MainContext* state, QString key, QString title) {
    const QPointer<QObject> self(state->lifetime());
    const QString current = state->store().setting(key);
    const std::optional<QString> value = co_await askText(state, title, title, current);
    if (self && value)
        co_await save(state, key, *value);
}

QCoro::Task<void> choosePaymentMethods(MainContext* state) {
    const QPointer<QObject> self(state->lifetime());
    PaymentMethodsRequest request;
    request.methods =
        PaymentMethodsChoice::fromSetting(state->store().setting(QStringLiteral("paymentMethods"))).methods();
    const std::optional<QStringList> methods = co_await state->prompts().paymentMethods(std::move(request));
    const QString key = QStringLiteral("paymentMethods");
    // The choice is checked again after the prompt: a set of methods that canSave() rejects is
    // dropped without writing.
    if (self && methods && PaymentMethodsChoice(*methods).canSave()) {
        // Stored as one comma-separated text, the value fromSetting() reads when the form opens
        // next, so a method's key must not contain a comma.
        const QString joined = methods->join(QLatin1Char(','));
        co_await save(state, key, joined);
    }
}

// Switches the document mode in two steps, a confirmation with the checklist and then a reason,
// and writes only after both. Leaving either one ends the flow with the mode unchanged.
QCoro::Task<void> documentModeForm(MainContext* state) {
    const QPointer<QObject> self(state->lifetime());
    PosStore* store = &state->store();
    DocumentModeRequest request;
    // A refusal while the checklist is read is shown as an error message, and the form does not
    // open.
    try {
        request.checklist = DocumentOperations(*store).realModeChecklist();
    } catch (const PosException& refused) {
        state->message(refused.message(), true);
        co_return;
    }
    const QString current = DocumentOperations(*store).documentMode();
    // The target is the opposite of the present mode: "real" leads to "pruebas", and whatever else
    // is stored leads to "real".
    const QString target =
        current == QStringLiteral("real") ? QStringLiteral("pruebas") : QStringLiteral("real");
    request.currentLabel = modeLabel(current);
    request.switchLabel = target == QStringLiteral("real") ? QStringLiteral("Pasar a uso real")
                                                           : QStringLiteral("Volver a control local");
    // Copied here because the request is moved into the prompt on the next line, while the title
    // is needed for the reason afterwards.
    const QString title = request.switchLabel;
    const bool switching = co_await state->prompts().documentMode(std::move(request));
    if (!self || !switching)
        co_return;
    const QString label = QStringLiteral("Motivo (queda registrado)");
    const QString empty;
    const std::optional<QString> reason = co_await askText(state, title, label, empty);
    if (!self || !reason)
        co_return;
    // The operation holds its own copy of the reason and target, so it does not refer to this
    // flow's variables.
    const QString why = *reason;
    MainContext::Operation change = [store, target, why](const OneOffAuthorization*) -> QCoro::Task<void> {
        DocumentOperations(*store).setOperatingMode(target, why);
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Modo cambiado: ") + modeLabel(target) +
                      QStringLiteral(". Los documentos anteriores no cambian.");
    co_await state->act(std::move(change), std::move(options));
}

// Collects name, role and PIN in three prompts and adds the employee only when all three are
// answered. Nothing is written in between, so cancelling at any point leaves no partial employee.
QCoro::Task<void> employeeForm(MainContext* state) {
    const QPointer<QObject> self(state->lifetime());
    const QString key = state->store().accessKey();
    // Tested after each prompt. The flow ends silently if the context is gone or the store's
    // access key is no longer the one it started with. The guard comes first in the condition
    // because the key is read through `state`.
    const auto still = [&] { return self && state->store().accessKey() == key; };
    const QString title = QStringLiteral("Nuevo empleado");
    const QString label = QStringLiteral("Nombre");
    const QString empty;
    const std::optional<QString> name = co_await askText(state, title, label, empty);
    if (!still() || !name)
        co_return;
    ChooseRequest roles;
    roles.title = QStringLiteral("Permisos");
    // The order matters: index 0 becomes manager below and the other option waiter. A role added
    // here needs its own case there.
    roles.options = {QStringLiteral("Encargado"), QStringLiteral("Camarero")};
    const std::optional<int> role = co_await state->prompts().choose(std::move(roles));
    if (!still() || !role)
        co_return;
    PinRequest pinRequest;
    pinRequest.title = QStringLiteral("Nuevo PIN");
    // Marks the prompt as choosing a new PIN instead of entering an existing one.
    pinRequest.newPin = true;
    const std::optional<QString> pin = co_await state->prompts().pin(std::move(pinRequest));
    if (!still() || !pin)
        co_return;
    PosStore* store = &state->store();
    const QString person = *name;
    const QString secret = *pin;
    const StaffRole chosen = *role == 0 ? StaffRole::manager : StaffRole::waiter;
    MainContext::Operation add = [store, person, secret,
                                  chosen](const OneOffAuthorization*) -> QCoro::Task<void> {
        // Adding an employee is itself a coroutine, so the operation waits for it; act() sees its
        // end and any exception from it.
        co_await StaffOperations(*store).addEmployee(person, secret, chosen);
    };
    ActOptions options;
    options.success = QStringLiteral("Empleado añadido.");
    co_await state->act(std::move(add), std::move(options));
}

} // namespace business_settings

// Returns the rows of one section in display order, which is the order of the tests below. Kinds
// are compared as text, and one that matches none of them still gives the gap and the divider. The
// texts hold the values at the time of the call; a row does not follow later changes.
QList<SettingsRow> businessSettingsRows(MainContext& state, const QString& kind) {
    namespace flows = business_settings;
    // The rows capture this pointer, so the context must outlive them and the widgets built from
    // them.
    MainContext* self = &state;
    const PosStore& store = state.store();
    const MainScreenData& data = state.data();
    // Most rows need this right. The Veri*Factu notice, the warning about shared data files and
    // the audit list are shown without it.
    const bool owner = store.session().fullOwner();
    QList<SRow> rows;
    // The mode row needs a full owner outside training, while the Veri*Factu row of the same
    // section appears either way.
    if (kind == QStringLiteral("documents") && owner && !store.session().inTraining()) {
        const QString mode = DocumentOperations(state.store()).documentMode();
        rows << SRow{SRow::Kind::row,
                     QStringLiteral("settings-document-mode"),
                     QStringLiteral("Modo de los documentos: ") + modeLabel(mode),
                     QStringLiteral("Leyenda actual: ") + DocumentOperations::documentLegendFor(mode) +
                         QStringLiteral(". Los ya emitidos conservan su carácter."),
                     QStringLiteral("Uso real…"),
                     {},
                     false,
                     [self] { return flows::documentModeForm(self); }};
    }
    if (owner && kind == QStringLiteral("service")) {
        // Toggles carry their present state and a handler that takes the new one, so these two
        // fields are filled in after the common ones.
        SRow reset{SRow::Kind::toggle,
                   QStringLiteral("settings-reset-sold-out"),
                   QStringLiteral("Reiniciar agotados al abrir jornada"),
                   {},
                   {}};
        reset.on = data.resetSoldOutDaily;
        reset.toggle = [self](bool on) { return flows::setResetSoldOut(self, on); };
        rows << reset
             << SRow{SRow::Kind::row,
                     QStringLiteral("settings-neglected"),
                     QStringLiteral("Aviso de mesa desatendida"),
                     minutesText(data.neglectedMinutes),
                     QStringLiteral("Configurar"),
                     {},
                     false,
                     [self] { return flows::chooseNeglectedMinutes(self); }};
    }
    // The stored minutes are split into hours and minutes for display: 390 gives 390 / 60 = 6 and
    // 390 % 60 = 30, shown as "06:30".
    if (owner && kind == QStringLiteral("cutoff"))
        rows << SRow{SRow::Kind::row,
                     QStringLiteral("settings-cutoff"),
                     QStringLiteral("Hora de corte de jornada"),
                     QStringLiteral("Corte actual ") + twoDigits(data.businessCutoff / 60) +
                         QLatin1Char(':') + twoDigits(data.businessCutoff % 60) +
                         QStringLiteral(" · no hace el cierre Z"),
                     QStringLiteral("Configurar"),
                     {},
                     false,
                     [self] { return flows::chooseCutoff(self); }};
    // The business's own data and switches are the owner's at full rights, whoever holds the page.
    if (owner && kind == QStringLiteral("payments"))
        rows << SRow{SRow::Kind::row,
                     QStringLiteral("settings-payments"),
                     QStringLiteral("Formas de pago"),
                     QStringLiteral("Efectivo, tarjeta y Bizum. Sin conexión a banco o datáfono."),
                     QStringLiteral("Configurar"),
                     {},
                     false,
                     [self] { return flows::choosePaymentMethods(self); }};
    // Added for each kind, so it comes before the rows of the sections below and after those of
    // the sections above.
    rows << SRow{SRow::Kind::gap, {}, {}, {}, {}};
    if (owner && kind == QStringLiteral("business")) {
        rows << SRow{SRow::Kind::row,
                     QStringLiteral("settings-business-name"),
                     QStringLiteral("Nombre del establecimiento"),
                     data.businessName,
                     QStringLiteral("Cambiar"),
                     QStringLiteral("Cambiar nombre"),
                     false,
                     [self] { return flows::editBusinessName(self); }};
        // Each key is both the setting that editText() writes and the end of the row's id, as in
        // "settings-businessTaxId". Renaming one changes where the value is stored.
        const QList<std::pair<QString, QString>> fields{
            {QStringLiteral("businessTaxId"), QStringLiteral("NIF del establecimiento")},
            {QStringLiteral("businessAddress"), QStringLiteral("Dirección del establecimiento")},
            {QStringLiteral("businessFooter"), QStringLiteral("Pie de los documentos")}};
        // The handler copies key and title because the bindings refer to `fields`, which is gone
        // by the time the button is clicked.
        for (const auto& [key, title] : fields)
            rows << SRow{SRow::Kind::row,
                         QStringLiteral("settings-") + key,
                         title,
                         {},
                         QStringLiteral("Configurar"),
                         {},
                         false,
                         [self, key = key, title = title] { return flows::editText(self, key, title); }};
    }
    if (owner && kind == QStringLiteral("lock"))
        rows << SRow{SRow::Kind::row,
                     QStringLiteral("settings-lock"),
                     QStringLiteral("Bloqueo automático"),
                     data.autoLockSeconds == 0
                         ? QStringLiteral("Desactivado")
                         : QStringLiteral("Tras ") +
                               countLabel(data.autoLockSeconds, u"segundo", u"segundos") +
                               QStringLiteral(" sin uso"),
                     QStringLiteral("Configurar"),
                     {},
                     false,
                     [self] { return flows::chooseAutoLock(self); }};
    // Information only: without a button text the panel adds no button, so this row has no action.
    if (kind == QStringLiteral("documents"))
        rows << SRow{
            SRow::Kind::row,
            QStringLiteral("settings-verifactu"),
            QStringLiteral("Veri*Factu"),
            QStringLiteral("No conectado. No utilices los documentos de esta versión para facturación real. "
                           "La cola local no se envía a la AEAT."),
            {}};
    if (kind == QStringLiteral("backup") && owner)
        rows << SRow{
            SRow::Kind::row,
            QStringLiteral("settings-backup"),
            QStringLiteral("Copia completa local"),
            QStringLiteral("Incluye mesas, carta, cobros, turnos e historial. Archivo sensible: guárdalo en "
                           "un lugar protegido."),
            QStringLiteral("Guardar copia"),
            {},
            false,
            [self] { return saveFullCopy(*self); }};
    if (kind == QStringLiteral("restore") && owner)
        rows << SRow{SRow::Kind::row,
                     QStringLiteral("settings-restore"),
                     QStringLiteral("Copias automáticas y restauración"),
                     QStringLiteral("Rotación diaria comprobada · PIN y copia previa al restaurar"),
                     QStringLiteral("Abrir"),
                     {},
                     false,
                     [self]() -> QCoro::Task<void> {
                         // The hook is optional; when it is not set, the button does nothing.
                         if (self->features().showBackups)
                             co_await self->features().showBackups();
                     }};
    // Shown to whoever opens either section, owner or not, so for others it may be the only text
    // there.
    if (kind == QStringLiteral("backup") || kind == QStringLiteral("restore"))
        rows << SRow{SRow::Kind::paragraph,
                     {},
                     {},
                     QStringLiteral(
                         "No abras el mismo archivo de datos desde otros ordenadores ni lo compartas por una "
                         "carpeta de red. Cada terminal conserva su propia base local."),
                     {}};
    rows << SRow{SRow::Kind::divider, {}, {}, {}, {}};
    // The activity list depends on the "reports" permission instead of ownership, so staff who
    // hold it can see it.
    if (kind == QStringLiteral("audit") && state.store().can(QStringLiteral("reports"))) {
        rows << SRow{SRow::Kind::heading, {}, QStringLiteral("Actividad reciente"), {}, {}};
        // Takes the first 25 entries in the order of the history; a shorter history simply gives
        // fewer rows.
        for (const AuditEntry& entry : data.history.mid(0, 25))
            rows << SRow{SRow::Kind::row,
                         QStringLiteral("settings-audit-") + entry.id,
                         auditLabel(entry.action),
                         localTime(entry.at) + QStringLiteral(" · ") + entry.detail,
                         {}};
    }
    return rows;
}

// Turns the section's rows into widgets inside a scrolling list. The rows are read once, here, and
// dropped after the loop, so what a handler needs is copied out of them.
BusinessSettingsPanel::BusinessSettingsPanel(MainContext& state, const QString& kind, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settings-") + kind);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = touchList(QString(), this);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 8, 12);
    column->setSpacing(8);
    // Copied into the handlers, which pass it to startMainFlow with each flow they start.
    const QString path = state.store().databasePath();
    for (const SettingsRow& row : businessSettingsRows(state, kind)) {
        // Inside the switch, `continue` goes on to the next row of the loop. Only Kind::row leaves
        // through `break` and reaches the framed layout below, so a new kind must end in one of
        // the two on purpose.
        switch (row.kind) {
        case SettingsRow::Kind::gap:
            column->addSpacing(16);
            continue;
        case SettingsRow::Kind::divider: {
            auto* line = new QFrame(list);
            line->setFrameShape(QFrame::HLine);
            column->addWidget(line);
            continue;
        }
        case SettingsRow::Kind::paragraph: {
            auto* text = new QLabel(row.text, list);
            text->setWordWrap(true);
            column->addWidget(text);
            continue;
        }
        case SettingsRow::Kind::heading: {
            auto* text = new QLabel(row.title, list);
            QFont font = text->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.15);
            text->setFont(font);
            column->addWidget(text);
            continue;
        }
        case SettingsRow::Kind::toggle: {
            auto* toggle = new QCheckBox(row.title, list);
            toggle->setObjectName(row.id);
            toggle->setMinimumHeight(48);
            // Set before the signal is connected; the other way round, showing a switch that is on
            // would start its flow and write the setting again.
            toggle->setChecked(row.on);
            // A copy, because `row` belongs to the temporary list and is gone when the switch is
            // flipped.
            const auto run = row.toggle;
            connect(toggle, &QCheckBox::toggled, this,
                    [run, path](bool on) { startMainFlow(run(on), path); });
            column->addWidget(toggle);
            continue;
        }
        case SettingsRow::Kind::row:
            break;
        }
        auto* frame = new QFrame(list);
        frame->setObjectName(row.id);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(row.title, frame);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setWordWrap(true);
        // Titles and texts can hold typed content such as the business name or audit details. As
        // plain text, characters like "<" are shown as they are instead of being read as markup.
        title->setTextFormat(Qt::PlainText);
        texts->addWidget(title);
        // Rows without a text, such as the tax id and address, show the title alone instead of an
        // empty line.
        if (!row.text.isEmpty()) {
            auto* text = new QLabel(row.text, frame);
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            texts->addWidget(text);
        }
        line->addLayout(texts, 1);
        // Rows without a button text are for reading only. They also have no handler, and calling
        // an empty std::function would throw.
        if (!row.button.isEmpty()) {
            auto* button = new QPushButton(row.button, frame);
            // Derived from the row's id, which the frame already carries, so both can be found by
            // name: "settings-lock" and "settings-lock-button".
            button->setObjectName(row.id + QStringLiteral("-button"));
            button->setMinimumHeight(48);
            button->setToolTip(row.tooltip);
            const auto run = row.run;
            connect(button, &QPushButton::clicked, this, [run, path] { startMainFlow(run(), path); });
            line->addWidget(button);
        }
        column->addWidget(frame);
    }
    // Keeps a short section at the top of the panel instead of stretching its rows over the
    // height.
    column->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

} // namespace norvan
