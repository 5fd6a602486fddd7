#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace norvan {

class PosStore;

// One step of the start-up assistant: its settings key suffix and its label.
struct SetupStep {
    const char* key;
    QString label;
};

// The assistant's progress after the first setup: one settings row per step ("hecho" or "saltado")
// and whether it was ever offered.
class SetupWizard {
public:
    explicit SetupWizard(PosStore& store) : m_store(store) {}

    // The six steps in their order.
    static const QList<SetupStep>& setupWizardSteps();

    // Each step with its status, "" while open, in the order of the steps.
    QList<std::pair<QString, QString>> setupWizardState();
    // Owner-only; a step may be marked again with the other status.
    void markSetupStep(const QString& step, const QString& status);
    void markSetupOffered();
    // The owner closed it with its own close button: it stays in Configuración but is no longer
    // offered at each start.
    void markSetupPutAside();
    // The owner at full rights on a working database, with the assistant unfinished, not put
    // aside, and either already offered or nothing sold yet.
    bool shouldOfferSetupWizard();

private:
    PosStore& m_store;
};

} // namespace norvan
