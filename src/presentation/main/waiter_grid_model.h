#pragma once

#include "domain/employee.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Why the sign-in grid is shown: nobody is signed in, the employee changes, or the terminal is
// locked.
enum class AccessPurpose { login, switchUser, lock };

// Who a change of employee signed out, and whether she had entered with her full PIN: "Volver"
// brings her back only through the same PIN, but a waiter sent to the administration grid by
// "Config.", who goes straight back to his sale.
struct ReturningEmployee {
    Employee employee;
    bool fullPin = false;
    // Since the sign-out: only a way back straight after it can be a mistake undone.
    QElapsedTimer since = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
};

// What the sign-in grid shows and does, without widgets: who is listed, how each one enters, the
// PIN typed so far and the sign-in itself.
class WaiterGridModel : public QObject {
    Q_OBJECT

public:
    WaiterGridModel(PosStore& store, QList<Employee> employees, AccessPurpose purpose, bool adminOnly,
                    QObject* parent = nullptr, std::optional<ReturningEmployee> returning = std::nullopt);

    AccessPurpose purpose() const { return m_purpose; }
    bool adminOnly() const { return m_adminOnly; }
    bool admin() const { return m_admin; }
    bool busy() const { return m_busy; }
    const std::optional<Employee>& selected() const { return m_selected; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& pin() const { return m_pin; }

    // "none" (tap the name), "pin4" (service PIN) or "pin" (full PIN).
    QString modeFor(const Employee& employee) const;
    QList<Employee> visibleEmployees() const;
    bool panelShown() const;
    int maxDigits() const;

    void pick(const Employee& employee);
    void toggleAdmin();
    // "Volver" and Escape on a change of employee: the person signed out is chosen again and
    // asked for the PIN she entered with. Nothing without her.
    void returnToPrevious();
    bool canReturn() const { return m_returning.has_value(); }
    // «Volver a la venta de Pablo» while «Volver» takes the waiter straight back; else «Volver».
    QString backLabel() const;
    // How long «Volver» still takes him back without his PIN; -1 when it does not.
    qint64 msUntilPinAsked() const;
    // One key of the on-screen pad: a digit, "⌫" or "OK".
    void key(const QString& key);
    // The field as typed on a physical keyboard (digits only).
    void setPin(const QString& digits);
    void submit();
    QCoro::Task<void> enter(Employee employee, QString pin);

    QString title() const { return QStringLiteral("Hola. Vamos al servicio."); }
    QString subtitle() const;
    QString submitLabel() const;
    QString panelHint() const;
    QString footer() const;
    static QString shownName(const Employee& employee);
    QString pinKindLabel(const Employee& employee) const;
    // Empty when the role line is not shown.
    QString roleLabel(const Employee& employee) const;

Q_SIGNALS:
    void changed();
    // A sign-in succeeded and its access key was published.
    void signedIn();

private:
    void start(const Employee& employee, const QString& pin);
    QString serviceMode(const Employee& employee) const;
    bool returningChosen(const Employee& employee) const;
    bool waiterBackFromAdministration() const;

    PosStore& m_store;
    QList<Employee> m_employees;
    AccessPurpose m_purpose;
    bool m_adminOnly;
    bool m_admin;
    bool m_busy = false;
    std::optional<Employee> m_selected;
    std::optional<QString> m_error;
    QString m_pin;
    std::optional<ReturningEmployee> m_returning;
    bool m_returnChosen = false;
};

} // namespace norvan
