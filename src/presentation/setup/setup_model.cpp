/*
 * Runs the first-run form as a small state machine over the step and two flags. m_saving holds
 * while a creation or restore task runs, m_moving from a step change until settle. Whoever shows
 * the form must call settle after drawing a step, or further moves stay blocked.
 */
#include "presentation/setup/setup_model.h"

#include "presentation/shell/main_flow.h"

#include <QPointer>
#include <QRegularExpression>

namespace norvan {

SetupModel::SetupModel(Create create, QString databasePath, Restore restore, QObject* parent)
    : QObject(parent), m_create(std::move(create)), m_databasePath(std::move(databasePath)),
      m_restore(std::move(restore)) {}

void SetupModel::chooseCreate() {
    if (m_createChosen)
        return;
    m_createChosen = true;
    Q_EMIT changed();
}

QCoro::Task<void> SetupModel::restore() {
    if (m_saving || !m_restore)
        co_return;
    co_await savingWhile(m_restore);
}

void SetupModel::setExamples(bool on) {
    if (m_saving || on == m_examples)
        return;
    m_examples = on;
    Q_EMIT changed();
}

// Steps 0 and 1 need more than blanks, step 2 needs 6 to 12 digits from start to end, so "12345"
// and "12345a" fail. Step 3 compares with the stored text of step 2, which must have been set
// before.
std::optional<QString> SetupModel::check(int step, const QString& text) const {
    if (step <= 1)
        return text.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Completa este campo."))
                                        : std::nullopt;
    if (step == 2) {
        static const QRegularExpression pin(QRegularExpression::anchoredPattern(QStringLiteral("\\d{6,12}")));
        return pin.match(text).hasMatch()
                   ? std::nullopt
                   : std::optional<QString>(QStringLiteral("Usa entre 6 y 12 cifras."));
    }
    return text == m_texts[2] ? std::nullopt
                              : std::optional<QString>(QStringLiteral("Los PIN no coinciden."));
}

QString SetupModel::title() const {
    switch (m_step) {
    case 0:
        return QStringLiteral("Tu bar empieza aquí");
    case 1:
        return QStringLiteral("¿Cómo te llamas?");
    case 2:
        return QStringLiteral("Crea tu PIN");
    default:
        return QStringLiteral("Confirma tu PIN");
    }
}

QString SetupModel::primaryLabel() const {
    if (m_saving)
        return QStringLiteral("Guardando…");
    return m_step == 3 ? QStringLiteral("Crear establecimiento local") : QStringLiteral("Continuar");
}

// Gives no message either when a call is ignored because of saving or moving, so an empty result
// does not prove that the step changed. The creation is started, not awaited; its failure does not
// come back from here.
std::optional<QString> SetupModel::proceed() {
    if (m_saving || m_moving)
        return std::nullopt;
    if (auto failure = check(m_step, m_texts[m_step]))
        return failure;
    if (m_step < 3)
        moveTo(m_step + 1);
    else
        startMainFlow(create(), m_databasePath);
    return std::nullopt;
}

void SetupModel::back() {
    if (m_saving)
        return;
    if (m_step > 0) {
        // moveTo ignores this while an earlier step change is still unsettled.
        moveTo(m_step - 1);
    } else if (m_restore && m_createChosen) {
        m_createChosen = false;
        Q_EMIT changed();
    }
}

void SetupModel::moveTo(int step) {
    if (m_moving || m_saving)
        return;
    m_moving = true;
    m_step = step;
    Q_EMIT changed();
}

void SetupModel::settle() {
    if (!m_moving)
        return;
    m_moving = false;
    Q_EMIT changed();
}

QCoro::Task<void> SetupModel::create() {
    co_await savingWhile([this] { return m_create(m_texts[0], m_texts[1], m_texts[2], m_examples); });
}

QCoro::Task<void> SetupModel::savingWhile(std::function<QCoro::Task<void>()> work) {
    // The model can be destroyed while the work is awaited, so its members are touched afterwards
    // only if this pointer still holds. work is taken by value and therefore lives in the
    // coroutine itself.
    QPointer<SetupModel> self(this);
    m_saving = true;
    Q_EMIT changed();
    // The exception is kept aside so that saving ends and is announced before the failure goes on
    // to the caller.
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_saving = false;
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvan
