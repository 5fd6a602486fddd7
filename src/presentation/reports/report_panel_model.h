#pragma once

#include "domain/json.h"
#include "presentation/prompts.h"

#include <QDate>
#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace norvan {

class PosStore;

// One line of the report list: the label, and the value at the right.
struct ReportLine {
    QString label;
    QString value;
    bool operator==(const ReportLine&) const = default;
};

// "Informes de servicio" without widgets: the range, the last report received, the breakdown
// looked at and the export. Every figure is the store's; the panel only chooses and labels.
class ReportPanelModel : public QObject {
    Q_OBJECT

public:
    static const QString paymentBreakdown; // "Forma de pago"

    ReportPanelModel(PosStore& store, Prompts& prompts, QObject* parent = nullptr);
    ~ReportPanelModel() override;

    const QDate& fromDate() const { return m_from; }
    const QDate& toDate() const { return m_to; }
    const std::optional<Json>& report() const { return m_report; }
    const QString& breakdown() const { return m_breakdown; }
    const std::optional<QString>& panelError() const { return m_error; }
    // Where the last export was saved, until the next load or export.
    const std::optional<QString>& savedNotice() const { return m_saved; }
    bool busy() const { return m_busy; }
    // Busy reading a report (not exporting one).
    bool loading() const { return m_stop != nullptr; }

    // Reads on a worker; a later load, `cancel` or the model's end abandons it unseen.
    QCoro::Task<void> load();
    void cancel();
    // Picks the first date (`start`) or the last one, then loads.
    QCoro::Task<void> pick(bool start);
    QCoro::Task<void> exportReport(bool pdf);
    // Another breakdown of the same report; nothing is asked again.
    void setBreakdown(const QString& name);

    QString openDaysText() const;
    QString salesAfterRefunds() const;
    QList<ReportLine> summaryLines() const;
    // The report's dimensions in its order, then "Forma de pago".
    QStringList breakdownNames() const;
    QList<ReportLine> breakdownLines() const;
    static QList<ReportLine> breakdownLinesOf(const Json& report, const QString& breakdown);
    bool hasUnattributed() const;
    QList<ReportLine> taxLines() const;
    QList<ReportLine> incidentLines() const;

Q_SIGNALS:
    void stateChanged();

private:
    void setBusy(bool busy);

    PosStore& m_store;
    Prompts& m_prompts;
    QDate m_from;
    QDate m_to;
    std::optional<Json> m_report;
    QString m_breakdown = QStringLiteral("Día");
    std::optional<QString> m_error;
    std::optional<QString> m_saved;
    bool m_busy = false;
    std::shared_ptr<std::atomic_bool> m_stop; // of the load under way
};

} // namespace norvan
