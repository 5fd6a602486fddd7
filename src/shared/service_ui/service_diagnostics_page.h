#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvan {

enum class DiagnosticState { ok, warning, unknown };

QString diagnosticStateLabel(DiagnosticState state);

struct ServiceDiagnostic {
    QString title;
    QString detail;
    DiagnosticState state = DiagnosticState::unknown;
};

using DiagnosticChecks = std::function<QCoro::Task<QList<ServiceDiagnostic>>()>;

// Runs the host's checks one run at a time; a failing run shows as one "Comprobación" row.
class ServiceDiagnosticsModel : public QObject {
    Q_OBJECT

public:
    explicit ServiceDiagnosticsModel(DiagnosticChecks checks, QObject* parent = nullptr);

    const QList<ServiceDiagnostic>& rows() const { return m_rows; }
    bool running() const { return m_running; }
    QCoro::Task<void> refresh();

Q_SIGNALS:
    void changed();

private:
    DiagnosticChecks m_checks;
    QList<ServiceDiagnostic> m_rows;
    bool m_running = false;
};

// "Diagnóstico de servicio": read-only cards of the checks, run once after the page shows and again
// on "Volver a comprobar".
class ServiceDiagnosticsPage : public QWidget {
    Q_OBJECT

public:
    // `trailing` ends the top bar (the terminal's gap under its fixed buttons).
    ServiceDiagnosticsPage(DiagnosticChecks checks, QWidget* trailing, QWidget* parent = nullptr);

    ServiceDiagnosticsModel& model() { return m_model; }

Q_SIGNALS:
    void backRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    ServiceDiagnosticsModel m_model;
    QPushButton* m_refresh;
    QLabel* m_running;
    QPointer<QWidget> m_cards;
    QVBoxLayout* m_column;
    bool m_started = false;
};

} // namespace norvan
