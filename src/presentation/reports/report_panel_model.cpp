/*
 * Keeps the state of the service report panel: a date range, the last report received as JSON, the
 * breakdown chosen, and the error or saved notice. A load runs on a worker with a shared stop
 * flag; only a load still current when it returns may replace the report, and a failed one leaves
 * the earlier report in place. The text methods read that stored JSON on demand and turn it into
 * labelled lines, so switching breakdown needs no new query. State changes are announced through
 * one signal, sent after the members have been set.
 */
#include "presentation/reports/report_panel_model.h"

#include "data/reports/reporting.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "services/printing/print_service.h"
#include "services/reports/report_export.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

namespace norvan {

namespace {

// A missing key or a value that is not a number counts as 0, so callers can format the result
// without checking first.
qint64 reportCents(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_number() ? value->get<qint64>() : 0;
}

QString reportText(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// The reference points into `object`, or to a shared empty object when the key is missing or holds
// something else. It stays valid only as long as the report it came from, so callers use it at
// once and don't store it.
const Json& reportMap(const Json& object, const char* key) {
    static const Json empty = Json::object();
    const Json* value = jsonField(object, key);
    return value && value->is_object() ? *value : empty;
}

QString reportMethodLabel(const QString& method) {
    if (method == QStringLiteral("cash"))
        return QStringLiteral("Efectivo");
    if (method == QStringLiteral("card"))
        return QStringLiteral("Tarjeta");
    if (method == QStringLiteral("bizum"))
        return QStringLiteral("Bizum");
    // An unknown method keeps its raw key as the label, so its amount still shows up in the list.
    return method;
}

// Lines follow the map's own order. An entry whose value is not a number keeps its line with an
// amount of 0, so the label doesn't vanish from the breakdown.
QList<ReportLine> moneyLines(const Json& map, const std::function<QString(const QString&)>& label) {
    QList<ReportLine> lines;
    for (auto it = map.begin(); it != map.end(); ++it)
        lines.append({label(QString::fromStdString(it.key())),
                      money(it.value().is_number() ? it.value().get<qint64>() : 0)});
    return lines;
}

} // namespace

const QString ReportPanelModel::paymentBreakdown = QStringLiteral("Forma de pago");

ReportPanelModel::ReportPanelModel(PosStore& store, Prompts& prompts, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts) {
    // The starting range runs from the first of the current month to today, by the store's clock
    // in local time: on 17 May it is 1 May to 17 May. Nothing is read until `load` is called.
    const QDate today = store.timeSource()().toLocalTime().date();
    m_from = QDate(today.year(), today.month(), 1);
    m_to = today;
}

// Also serves as the change notice for the other members, so callers set the error, report or
// dates before calling it.
void ReportPanelModel::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT stateChanged();
}

ReportPanelModel::~ReportPanelModel() {
    // Only raises the flag. The suspended load holds its own share of it and, on resuming, finds
    // the model gone and touches no member.
    if (m_stop)
        m_stop->store(true);
}

QCoro::Task<void> ReportPanelModel::load() {
    // Stops any load under way before installing a new flag, so two loads never share one and the
    // older answer can be told apart.
    cancel();
    const QPointer<ReportPanelModel> self(this);
    const auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    m_error.reset();
    m_saved.reset();
    setBusy(true);
    std::optional<Json> report;
    std::optional<QString> error;
    try {
        report = co_await Reporting(m_store).serviceReportOnWorker(m_from, m_to, stop);
    } catch (const PosException& refusal) {
        // The store's own refusal is shown word for word, while other exceptions get a fixed text
        // that invites a retry.
        error = refusal.message();
    } catch (const std::exception&) {
        error = QStringLiteral("No se pudo consultar el informe. Reintenta.");
    }
    // Must come before any member is touched: the model may have been destroyed during the wait. A
    // raised flag means that `cancel` or a newer load has already settled the busy state, so this
    // one leaves without a signal.
    if (!self || stop->load())
        co_return;
    m_stop.reset();
    // After a failure the previous report stays, and the error is shown alongside it.
    if (report)
        m_report = std::move(report);
    m_error = error;
    setBusy(false);
}

void ReportPanelModel::cancel() {
    if (!m_stop)
        return;
    // Raised before the reset, because the worker and the waiting load see the stop only through
    // their own copies of the pointer. Once it is reset, `loading` answers false.
    m_stop->store(true);
    m_stop.reset();
    // The buttons name the report that stays on screen, not the range that was abandoned; without
    // one, the picked dates stay under «Sin informe…» for «Consultar».
    if (m_report) {
        const QDate from = QDate::fromString(reportText(*m_report, "from"), Qt::ISODate);
        const QDate through = QDate::fromString(reportText(*m_report, "through"), Qt::ISODate);
        // Both ends are replaced or neither, so the range never mixes one date of the report with
        // one picked by hand.
        if (from.isValid() && through.isValid()) {
            m_from = from;
            m_to = through;
        }
    }
    setBusy(false);
}

QCoro::Task<void> ReportPanelModel::pick(bool start) {
    const QPointer<ReportPanelModel> self(this);
    DateRequest request;
    request.title = start ? QStringLiteral("Desde") : QStringLiteral("Hasta");
    request.first = QDate(2000, 1, 1);
    request.last = QDate(2100, 1, 1);
    request.initial = start ? m_from : m_to;
    const std::optional<QDate> chosen = co_await m_prompts.date(std::move(request));
    // Closing the date dialog without choosing leaves the range as it was and starts no read.
    if (!self || !chosen)
        co_return;
    (start ? m_from : m_to) = *chosen;
    co_await load();
}

QCoro::Task<void> ReportPanelModel::exportReport(bool pdf) {
    // Exporting needs a report and an idle model, so a second click during an export, or one
    // during a load, is ignored.
    if (!m_report || m_busy)
        co_return;
    const QPointer<ReportPanelModel> self(this);
    m_saved.reset();
    setBusy(true);
    try {
        // Checked again at the moment of export, inside the `try`, so an exception from it ends in
        // the same message as a failed write.
        m_store.requirePermission(QString::fromLatin1(permission::reports));
        // The bytes are built before the dialog opens, so the file holds the report as it was when
        // the export was asked for.
        const QByteArray bytes = pdf ? ReportExport::pdf(*m_report) : ReportExport::csv(*m_report).toUtf8();
        FileRequest request;
        request.title = QStringLiteral("Exportar informe");
        request.suggestedName =
            QStringLiteral("Norvan-informe.") + (pdf ? QStringLiteral("pdf") : QStringLiteral("csv"));
        request.types = {pdf ? FileTypeGroup{QStringLiteral("PDF"), {QStringLiteral("pdf")}}
                             : FileTypeGroup{QStringLiteral("CSV"), {QStringLiteral("csv")}}};
        const std::optional<QString> path = co_await m_prompts.saveFile(std::move(request));
        // Without a path nothing is written and no notice appears; the busy state is still cleared
        // below.
        if (path && self) {
            PosPrintService::saveToFile (*path)(bytes);
            m_saved = QStringLiteral("Informe guardado en ") + QDir::toNativeSeparators(*path) + u'.';
        }
    } catch (const std::exception&) {
        if (self)
            m_error = QStringLiteral("No se pudo exportar. Los datos siguen guardados.");
    }
    if (self)
        setBusy(false);
}

void ReportPanelModel::setBreakdown(const QString& name) {
    m_breakdown = name;
    Q_EMIT stateChanged();
}

QString ReportPanelModel::openDaysText() const {
    return countLabel(m_report ? reportCents(*m_report, "openDays") : 0, u"jornada abierta",
                      u"jornadas abiertas") +
           QStringLiteral(": sus cifras son provisionales.\nEl consumo y los cobros pueden "
                          "diferir por anticipos e impagos.");
}

QString ReportPanelModel::salesAfterRefunds() const {
    return money(m_report ? reportCents(reportMap(*m_report, "totals"), "salesAfterRefunds") : 0);
}

QList<ReportLine> ReportPanelModel::summaryLines() const {
    if (!m_report)
        return {};
    const Json& report = *m_report;
    const Json& totals = reportMap(report, "totals");
    // Fixes both the order and the wording of the figures. A key missing from the totals still
    // gives a line, with an amount of 0.
    static const QList<std::pair<const char*, QString>> figures{
        {"grossSales", QStringLiteral("Ventas documentadas")},
        {"refunds", QStringLiteral("Devoluciones")},
        {"advanceRefunds", QStringLiteral("Reintegros de anticipos")},
        {"salesAfterRefunds", QStringLiteral("Ventas tras devoluciones")},
        {"netBase", QStringLiteral("Base neta")},
        {"writeOffs", QStringLiteral("Impagos")},
        {"writeOffRecoveries", QStringLiteral("Impagos recuperados (sin nueva venta)")},
        {"discounts", QStringLiteral("Descuentos")},
        {"invitations", QStringLiteral("Invitaciones")}};
    QList<ReportLine> lines;
    for (const auto& [key, label] : figures)
        lines.append({label, money(reportCents(totals, key))});
    // Unlike the totals, a missing average is not shown as 0: a text says there is no figure,
    // which differs from an average of zero.
    const Json* ticket = jsonField(report, "averageTicket");
    lines.append({QStringLiteral("Ticket medio por cuenta"), ticket && ticket->is_number()
                                                                 ? money(ticket->get<qint64>())
                                                                 : QStringLiteral("No disponible")});
    const Json* guest = jsonField(report, "averagePerGuest");
    lines.append({QStringLiteral("Ticket medio por comensal"), guest && guest->is_number()
                                                                   ? money(guest->get<qint64>())
                                                                   : QStringLiteral("No informado")});
    lines.append({QStringLiteral("Periodo anterior (cerrado)"), money(reportCents(report, "previousTotal"))});
    lines.append({QStringLiteral("Diferencia"), money(reportCents(report, "change"))});
    return lines;
}

QStringList ReportPanelModel::breakdownNames() const {
    QStringList names;
    if (m_report) {
        const Json& dimensions = reportMap(*m_report, "dimensions");
        for (auto it = dimensions.begin(); it != dimensions.end(); ++it)
            names.append(QString::fromStdString(it.key()));
    }
    // Comes last and is present even without a report, so the selector is never empty.
    names.append(paymentBreakdown);
    return names;
}

QList<ReportLine> ReportPanelModel::breakdownLines() const {
    return m_report ? breakdownLinesOf(*m_report, m_breakdown) : QList<ReportLine>();
}

QList<ReportLine> ReportPanelModel::breakdownLinesOf(const Json& report, const QString& breakdown) {
    // Payment methods live outside the dimensions, under their own key, so this name is tested
    // first and would win over a dimension called the same.
    if (breakdown == paymentBreakdown)
        return moneyLines(reportMap(report, "methods"), reportMethodLabel);
    const Json& dimensions = reportMap(report, "dimensions");
    // A named local, because the pointer from `c_str` is valid only while the string lives. A name
    // the report doesn't have finds an empty map and gives no lines.
    const std::string name = breakdown.toStdString();
    const Json& entries = reportMap(dimensions, name.c_str());
    const bool days = breakdown == QStringLiteral("Día");
    // Anchored at both ends so that only a whole key is taken as a date: in the "Día" breakdown
    // "2024-05-03" is reformatted, while a key with any further text is shown as it is.
    static const QRegularExpression dayKey(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    return moneyLines(entries, [days](const QString& value) {
        return days && dayKey.match(value).hasMatch() ? ReportExport::date(value) : value;
    });
}

bool ReportPanelModel::hasUnattributed() const {
    // Compared with 0 rather than tested as greater, so a negative amount counts too.
    return m_report && reportCents(*m_report, "unattributed") != 0;
}

QList<ReportLine> ReportPanelModel::taxLines() const {
    QList<ReportLine> lines;
    if (!m_report)
        return lines;
    // The key is the rate: a group "10" becomes the label "10%", with its net base and its tax
    // amount in one value text.
    const Json& groups = reportMap(*m_report, "taxGroups");
    for (auto it = groups.begin(); it != groups.end(); ++it)
        lines.append({QString::fromStdString(it.key()) + QLatin1Char('%'),
                      QStringLiteral("Base ") + money(reportCents(it.value(), "net")) +
                          QStringLiteral(" · Cuota ") + money(reportCents(it.value(), "vat"))});
    return lines;
}

QList<ReportLine> ReportPanelModel::incidentLines() const {
    if (!m_report)
        return {};
    return moneyLines(reportMap(*m_report, "incidents"),
                      [](const QString& kind) { return cashKindLabel(kind); });
}

} // namespace norvan
