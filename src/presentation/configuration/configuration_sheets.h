#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"

#include <QPointer>

namespace norvan {

// The three payment methods the dialog shows, in order, with their labels.
const QList<std::pair<QString, QString>>& paymentMethodLabels();

// The set of method keys as the dialog edits it: ticking adds at the end, unticking removes; keys
// it does not show stay where they are.
class PaymentMethodsChoice {
public:
    // The stored setting; empty means all three.
    static PaymentMethodsChoice fromSetting(const QString& setting);
    explicit PaymentMethodsChoice(QStringList methods) : m_methods(std::move(methods)) {}

    const QStringList& methods() const { return m_methods; }
    bool ticked(const QString& key) const { return m_methods.contains(key); }
    void toggle(const QString& key, bool on);
    // At least one shown method is ticked: an unknown key alone never becomes the only method.
    bool canSave() const;

private:
    QStringList m_methods;
};

// The guided start-up's new employee checks, each none when fine. The PIN is typed twice: a
// mistyped one would lock the waiter out until the owner changes it.
struct SetupEmployeeErrors {
    std::optional<QString> name;
    std::optional<QString> pin;
    std::optional<QString> repeat; // only once the PIN itself is fine
    bool any() const { return name || pin || repeat; }
    bool operator==(const SetupEmployeeErrors&) const = default;
};
SetupEmployeeErrors setupEmployeeErrors(const QString& name, const QString& pin, const QString& repeated);

QCoro::Task<std::optional<QStringList>> showPaymentMethods(QPointer<Navigator> navigator,
                                                           PaymentMethodsRequest request);
QCoro::Task<bool> showDocumentMode(QPointer<Navigator> navigator, DocumentModeRequest request);
QCoro::Task<bool> showRestoreCopy(QPointer<Navigator> navigator, RestoreCopyRequest request);
QCoro::Task<std::optional<SetupEmployeeInput>> showSetupEmployee(QPointer<Navigator> navigator);

} // namespace norvan
