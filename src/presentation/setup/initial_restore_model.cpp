/*
 * Lets the user pick a database copy, has it checked, and restores it once its PIN is entered.
 * chooseCopy() leaves a checked copy in m_prepared, and restore() passes it on with the PIN. Both
 * are coroutines that set m_busy before their first wait and clear it at the end, emitting
 * changed() each time so the page can follow. The model may be destroyed while they wait, so
 * members are touched after a wait only once the QPointer has been tested.
 */
#include "presentation/setup/initial_restore_model.h"

#include "domain/date_text.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"
#include "services/backup/initial_backup_restore.h"

#include <QPointer>
#include <QRegularExpression>

namespace norvan {

const QString InitialRestoreModel::checkFailure =
    QStringLiteral("No se ha podido comprobar la copia. Elige una copia SQLite completa de Norvan; no se ha "
                   "sustituido nada.");
const QString InitialRestoreModel::restoreFailure =
    QStringLiteral("No se ha completado la restauración. La base anterior se conserva.");

// A missing ticket or closure number reads "ninguno", whereas a missing ticket date drops its
// line, so the number of lines varies.
QStringList initialCopySummaryLines(const CopyDescription& description, const QString& sourceName) {
    QStringList lines{QStringLiteral("Copia comprobada · ") + sourceName,
                      QStringLiteral("Establecimiento: ") + description.businessName};
    if (description.isTraining)
        lines.append(QStringLiteral("BASE DE FORMACIÓN"));
    lines.append(countLabel(description.receiptCount, u"ticket", u"tickets") + QStringLiteral(" · ") +
                 countLabel(description.openOrderCount, u"cuenta abierta", u"cuentas abiertas") +
                 QStringLiteral(" · ") +
                 countLabel(description.activeEmployeeCount, u"empleado activo", u"empleados activos"));
    lines.append(QStringLiteral("Último ticket: ") +
                 description.lastReceiptNumber.value_or(QStringLiteral("ninguno")));
    if (description.lastReceiptAt)
        lines.append(QStringLiteral("Fecha: ") + formatLocalDateTime(*description.lastReceiptAt));
    lines.append(QStringLiteral("Último cierre Z: ") +
                 description.lastClosureNumber.value_or(QStringLiteral("ninguno")));
    lines.append(QStringLiteral("Se incluyen carta, tarifas, plano, ajustes e historial. Una copia antigua "
                                "no contiene lo registrado después."));
    return lines;
}

InitialRestoreModel::InitialRestoreModel(PosStore& store, Prompts& prompts, Restore restore, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_restore(std::move(restore)) {}

InitialRestoreModel::~InitialRestoreModel() {
    // Its destructor closes the candidate and deletes the temporary folder once nobody holds it.
    m_prepared.reset();
}

QString InitialRestoreModel::chooseLabel() const {
    return m_prepared ? QStringLiteral("Elegir otra copia")
                      : QStringLiteral("Elegir copia del ordenador o pendrive");
}

QString InitialRestoreModel::confirmLabel() const {
    return m_busy ? QStringLiteral("Comprobando…") : QStringLiteral("Restaurar y reiniciar");
}

// The signal lets whoever shows the PIN empty its field too; clearing m_pin alone would leave the
// two different.
void InitialRestoreModel::clearPin() {
    m_pin.clear();
    Q_EMIT pinCleared();
}

QCoro::Task<void> InitialRestoreModel::chooseCopy() {
    if (m_busy || m_done)
        co_return;
    const QPointer<InitialRestoreModel> self(this);
    // Set before the first wait, so a second tap while the file prompt is open returns at the
    // check above.
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    FileRequest request;
    request.title = QStringLiteral("Copia de Norvan");
    request.types = {{QStringLiteral("Copia de Norvan"), {QStringLiteral("sqlite"), QStringLiteral("db")}}};
    request.confirmLabel = QStringLiteral("Revisar copia");
    const std::optional<QStringList> chosen = co_await m_prompts.openFile(std::move(request));
    if (!self)
        co_return;
    // Cancelling leaves an earlier checked copy in place, ready to restore; it is given up only
    // once another file has been chosen.
    if (!chosen || chosen->isEmpty()) {
        m_busy = false;
        Q_EMIT changed();
        co_return;
    }
    if (m_prepared) {
        // The member is emptied before the wait, so nothing can use the old copy while it is being
        // disposed of; the local pointer keeps it alive until that ends.
        const std::shared_ptr<InitialBackupRestore> old = std::exchange(m_prepared, nullptr);
        co_await old->dispose();
        if (!self)
            co_return;
    }
    // A PIN typed for the previous copy must not carry over to the new one.
    clearPin();
    PosStore& store = m_store;
    std::shared_ptr<InitialBackupRestore> prepared;
    std::optional<QString> failure;
    // The handlers only note the failure. Members are written after the test of self, since the
    // model may be gone by the time prepare() throws.
    try {
        prepared = co_await InitialBackupRestore::prepare(store, chosen->first());
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = checkFailure;
    }
    // The page closed meanwhile: the preparation goes with this frame.
    if (!self)
        co_return;
    // After a failure prepared is null, so no copy is held and chooseLabel() returns to its first
    // wording.
    m_prepared = prepared;
    m_error = failure;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> InitialRestoreModel::restore() {
    if (!canRestore())
        co_return;
    // The whole text must be 6 to 12 digits: "123456" passes, while "12345" and "123456a" are
    // refused.
    static const QRegularExpression fullPin(QRegularExpression::anchoredPattern(QStringLiteral("\\d{6,12}")));
    // A refusal here leaves the typed digits in place, so the PIN can be completed; only a failed
    // restore empties the field.
    if (!fullPin.match(m_pin).hasMatch()) {
        m_error = QStringLiteral("Introduce el PIN completo de Administración de la copia.");
        Q_EMIT changed();
        co_return;
    }
    const QPointer<InitialRestoreModel> self(this);
    // While this is set chooseCopy() returns at once, so the copy can't be replaced during the
    // restore.
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await m_restore(m_prepared, m_pin);
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = restoreFailure;
    }
    if (!self)
        co_return;
    // m_prepared is kept after a failure, so another PIN can be tried without choosing the file
    // again.
    if (failure) {
        // The next try starts from an empty field, as every PIN pad of the terminal does.
        m_error = failure;
        clearPin();
    } else {
        // Set before clearPin() emits, so a listener to pinCleared already finds the restore done.
        // From here on chooseCopy() does nothing.
        m_done = true;
        clearPin();
    }
    m_busy = false;
    Q_EMIT changed();
}

} // namespace norvan
