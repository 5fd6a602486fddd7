/*
 * Keeps the start-up assistant's progress in the store's settings and decides whether to offer it.
 * One fixed list of steps supplies the setting keys for both reading and marking. The offer
 * combines those statuses with the session, two flags and whether receipts exist.
 */
#include "data/settings/setup_wizard.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include <algorithm>

namespace norvan {

namespace {

// The two flags below share this prefix, so no step may have the key "offered" or "putAside".
const QString kStepPrefix = QStringLiteral("setupWizard.");
const QString kOffered = QStringLiteral("setupWizard.offered");
const QString kPutAside = QStringLiteral("setupWizard.putAside");

// Any other text, including the empty one of a step not yet marked, leaves the step open.
bool isClosed(const QString& status) {
    return status == QLatin1String("hecho") || status == QLatin1String("saltado");
}

} // namespace

const QList<SetupStep>& SetupWizard::setupWizardSteps() {
    static const QList<SetupStep> steps = {
        {"negocio", QStringLiteral("Datos del negocio")},
        {"impresoras", QStringLiteral("Impresoras")},
        {"cajon", QStringLiteral("Cajón")},
        {"personal", QStringLiteral("Camareros y PIN")},
        {"carta", QStringLiteral("La carta")}, // imported or built by hand
        {"salon", QStringLiteral("Salón")},
    };
    return steps;
}

QList<std::pair<QString, QString>> SetupWizard::setupWizardState() {
    QList<std::pair<QString, QString>> state;
    for (const SetupStep& step : setupWizardSteps()) {
        const QString key = QString::fromLatin1(step.key);
        state.append({key, m_store.setting(kStepPrefix + key)});
    }
    return state;
}

void SetupWizard::markSetupStep(const QString& step, const QString& status) {
    const auto& steps = setupWizardSteps();
    // Both values are checked before writing, so no setting appears for an unknown step. Only
    // closing statuses pass, so a step cannot be reopened here.
    const bool known = std::any_of(steps.begin(), steps.end(),
                                   [&](const SetupStep& s) { return step == QLatin1String(s.key); });
    if (!known || !isClosed(status))
        throw PosException(QStringLiteral("Paso de la puesta en marcha no válido."));
    m_store.setSetting(kStepPrefix + step, status);
}

void SetupWizard::markSetupOffered() {
    m_store.setSetting(kOffered, QStringLiteral("true"));
}

void SetupWizard::markSetupPutAside() {
    m_store.setSetting(kPutAside, QStringLiteral("true"));
}

bool SetupWizard::shouldOfferSetupWizard() {
    const Session& session = m_store.session();
    if (!session.actor || session.actor->role != StaffRole::owner || session.service || session.inTraining())
        return false;
    const auto state = setupWizardState();
    if (std::all_of(state.begin(), state.end(), [](const auto& step) { return isClosed(step.second); }) ||
        m_store.setting(kPutAside) == QLatin1String("true"))
        return false;
    // Once offered, receipts no longer count: an owner who began the assistant and then sold
    // something still gets it until all steps are closed or it is put aside.
    if (m_store.setting(kOffered) == QLatin1String("true"))
        return true;
    return sql::integer(internal(m_store).database(), "SELECT EXISTS(SELECT 1 FROM receipts)").value_or(0) ==
           0;
}

} // namespace norvan
