/*
 * Turns stored documents into the tiles, filters and totals line of a history list. The free
 * functions give a document row its wording and colours. The model keeps the chosen filters, and a
 * change to one leads to reload, which builds a query, reads the first page at once and, where
 * permitted, starts a coroutine that adds up the totals on a worker. A sequence number discards
 * page reads overtaken by a newer reload, and a shared stop flag does the same for totals. The
 * query behind the rows shown is kept apart from the current choices, so further pages and retried
 * totals match those rows.
 */
#include "presentation/documents/document_history_model.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/date_text.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"

#include <QPointer>

namespace norvan {

namespace {

const QColor kRefundColor = themeColor(Role::saleDanger);
const QColor kCustomerDocumentColor = themeColor(Role::customerDocument);

QString documentCount(qint64 count) {
    return countLabel(count, u"documento", u"documentos");
}

// Takes the start of a day on the terminal's clock and converts it to UTC for the query. Two hours
// ahead of UTC, midnight of the 10th becomes 22:00 of the 9th. Going through the date, not adding
// 24 hours, keeps days right when the clocks change.
QDateTime localMidnight(const QDate& date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toUTC();
}

std::optional<QDate> dateOfKey(const QString& dateKey) {
    const QDate date = QDate::fromString(dateKey, Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// A key that is not a valid ISO date is shown as it is, so a day with an odd key still gets a
// label.
QString dayLabel(const QString& dateKey) {
    const std::optional<QDate> date = dateOfKey(dateKey);
    return date ? shortDate(*date) : dateKey;
}

} // namespace

DocumentLook documentLook(const QString& type) {
    if (type == QStringLiteral("writeOff"))
        return {QStringLiteral("Impago"), themeColor(Role::unpaid), type};
    if (type == QStringLiteral("refund"))
        return {QStringLiteral("Devolución"), kRefundColor, type};
    if (type == QStringLiteral("factura"))
        return {QStringLiteral("Factura"), kCustomerDocumentColor, type};
    if (type == QStringLiteral("albaran"))
        return {QStringLiteral("Albarán"), kCustomerDocumentColor, type};
    // An unknown type shows its own name as the tag but borrows the colour and the last field of a
    // sale, so a new kind of document still gets a usable look.
    const QString tag = type == QStringLiteral("sale") ? QStringLiteral("Venta") : type;
    return {tag, themeColor(Role::served), QStringLiteral("sale")};
}

// The invitation only matters on a sale with a positive invited amount. With money charged and
// some invited, both tags appear; with a total of 0, the invitation tag stands alone.
QList<DocumentTag> documentKindTags(const QString& type, qint64 total, qint64 invited) {
    const DocumentLook look = documentLook(type);
    if (type != QStringLiteral("sale") || invited <= 0)
        return {{look.tag, look.color}};
    // What the house gave away is named: in place of «Venta» when nothing was charged.
    const DocumentTag given{QStringLiteral("Invitación · ") + money(invited), look.color};
    if (total == 0)
        return {given};
    return {{look.tag, look.color}, given};
}

// Real documents carry no mode tag, so a tag here means the document was issued in another mode. A
// mode not listed is shown by its raw name, not hidden.
std::optional<DocumentTag> documentModeTag(const QString& mode) {
    const QColor grey = themeColor(Role::neutralTag);
    if (mode == QStringLiteral("real"))
        return std::nullopt;
    if (mode == QStringLiteral("pruebas"))
        return DocumentTag{QStringLiteral("Control local"), grey};
    if (mode == QStringLiteral("formacion"))
        return DocumentTag{QStringLiteral("Formación"), grey};
    return DocumentTag{mode, grey};
}

// Day and month are padded to two digits: day 5 of month 3 begins "05/03/".
QString shortDate(const QDate& date) {
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

DocumentTileText documentTile(const DocumentRow& row) {
    DocumentTileText tile;
    tile.look = documentLook(row.type);
    tile.title = row.number + QStringLiteral(" · ") + row.label;
    if (!row.customer.isEmpty())
        tile.title += QStringLiteral(" · ") + row.customer;
    QStringList payments;
    // The methods are a JSON object of method key to amount. Entries whose value is not an integer
    // are skipped, because reading them as an amount would throw or lose digits.
    for (auto it = row.methods.begin(); it != row.methods.end(); ++it) {
        if (it.value().is_number_integer())
            payments.append(paymentMethodLabel(QString::fromStdString(it.key())) + QLatin1Char(' ') +
                            money(it.value().get<qint64>()));
    }
    tile.subtitle = formatLocalDateTime(row.createdAt) + QStringLiteral(" · ") + row.employeeName;
    if (!payments.isEmpty())
        tile.subtitle += QStringLiteral(" · ") + payments.join(QStringLiteral(" · "));
    tile.tags.append(documentKindTags(row.type, row.total, row.invited));
    if (const std::optional<DocumentTag> mode = documentModeTag(row.mode))
        tile.tags.append(*mode);
    if (row.corrected)
        tile.tags.append({QStringLiteral("Cobro corregido"), themeColor(Role::corrected)});
    if (row.refunded != 0)
        tile.tags.append({QStringLiteral("Devuelto ") + money(row.refunded), kRefundColor});
    // Related numbers beginning with DV or RT get no tag; the others are shown in the customer
    // document colour.
    for (const QString& number : row.related) {
        if (!number.startsWith(QStringLiteral("DV")) && !number.startsWith(QStringLiteral("RT")))
            tile.tags.append({number, kCustomerDocumentColor});
    }
    // Under a method the row shows that method's money of the period, which the totals add up.
    const qint64 amount = row.methodShare.value_or(row.total);
    // A method share of 0 is shown as 0; the total takes over only when the row has no share at
    // all. The colour follows the sign of the amount shown, so a positive one keeps the default.
    tile.amount = money(amount);
    if (amount < 0)
        tile.amountColor = tile.look.color;
    return tile;
}

const QList<std::pair<HistoryPeriod, QString>>& DocumentHistoryModel::periods() {
    static const QList<std::pair<HistoryPeriod, QString>> all{
        {HistoryPeriod::jornada, QStringLiteral("Jornada actual")},
        {HistoryPeriod::ultimaCerrada, QStringLiteral("Última jornada cerrada")},
        {HistoryPeriod::hoy, QStringLiteral("Hoy (día natural)")},
        {HistoryPeriod::semana, QStringLiteral("Últimos 7 días")},
        {HistoryPeriod::todo, QStringLiteral("Todo")},
        {HistoryPeriod::fechas, QStringLiteral("Fechas…")}};
    return all;
}

// "all" and "customer" are choices of this filter, not document types: query() turns the first
// into no type condition and the second into two types.
const QList<std::pair<QString, QString>>& DocumentHistoryModel::types() {
    static const QList<std::pair<QString, QString>> all{
        {QStringLiteral("all"), QStringLiteral("Todos")},
        {QStringLiteral("sale"), QStringLiteral("Ventas")},
        {QStringLiteral("refund"), QStringLiteral("Devoluciones")},
        {QStringLiteral("writeOff"), QStringLiteral("Impagos")},
        {QStringLiteral("customer"), QStringLiteral("Facturas y albaranes")}};
    return all;
}

const QList<std::pair<QString, QString>>& DocumentHistoryModel::methods() {
    static const QList<std::pair<QString, QString>> all{
        {QString(), QStringLiteral("Cualquier forma de pago")},
        {QStringLiteral("cash"), QStringLiteral("Efectivo")},
        {QStringLiteral("card"), QStringLiteral("Tarjeta")},
        {QStringLiteral("bizum"), QStringLiteral("Bizum")}};
    return all;
}

// Nothing is read here; start() does the first read. The connection ends with this object, so a
// later change of access cannot reach a destroyed model.
DocumentHistoryModel::DocumentHistoryModel(PosStore& store, Prompts& prompts, HistoryPeriod period,
                                           QString type, std::optional<QString> hint, Notice notice,
                                           TimerSource& timers, QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_notice(std::move(notice)), m_timers(timers),
      m_period(period), m_type(std::move(type)), m_hint(std::move(hint)) {
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this,
            &DocumentHistoryModel::accessChanged);
}

// Connect to changed() before calling this, since reload() emits it before returning. A failed
// read of the staff does not stop the documents from loading.
void DocumentHistoryModel::start() {
    try {
        m_employees = StaffOperations(m_store).employees(true);
    } catch (const std::exception&) {
        m_employees.clear(); // the filter offers "Todo el personal" alone
    }
    reload();
}

// Today comes from the store's time source, so the periods follow that clock and not the system's
// directly.
QDateTime DocumentHistoryModel::localNow() const {
    return m_store.timeSource()().toLocalTime();
}

// Besides building the query it rewrites the period label and note, which is why it is not const.
// It may read the store for the business day and throw, so reload() calls it inside its try.
DocumentQuery DocumentHistoryModel::query() {
    m_periodNote.clear();
    const QDate today = localNow().date();
    DocumentQuery query;
    DocumentHistory history(m_store);
    switch (m_period) {
    case HistoryPeriod::jornada:
        if (const std::optional<BusinessDay> day = history.openBusinessDay()) {
            query.dayId = day->id;
            m_periodLabel = QStringLiteral("Jornada del ") + dayLabel(day->dateKey) +
                            QStringLiteral(" · abierta ") + formatLocalDateTime(day->openedAt);
        } else {
            query.dayId = QString();
            m_periodLabel = QStringLiteral("Sin jornada abierta");
            // emptyText() shows this note in place of the generic message, telling a closed till
            // apart from filters that match nothing.
            m_periodNote =
                QStringLiteral("La caja está cerrada: no hay jornada abierta. La que se cerró la tienes "
                               "en «Última jornada cerrada».");
        }
        break;
    case HistoryPeriod::ultimaCerrada:
        if (const std::optional<BusinessDay> day = history.lastClosedBusinessDay()) {
            query.dayId = day->id;
            m_periodLabel = QStringLiteral("Jornada del ") + dayLabel(day->dateKey) +
                            QStringLiteral(" · cerrada ") +
                            formatLocalDateTime(day->closedAt.value_or(QString()));
        } else {
            query.dayId = QString();
            m_periodLabel = QStringLiteral("Sin jornadas cerradas");
            m_periodNote = QStringLiteral("Aún no se ha cerrado ninguna jornada (cierre Z).");
        }
        break;
    case HistoryPeriod::hoy:
        query.from = localMidnight(today);
        // The upper bound is the midnight that opens the next day, so the whole of today falls
        // within the period.
        query.to = localMidnight(today.addDays(1));
        m_periodLabel = QStringLiteral("Hoy ") + shortDate(today) + QStringLiteral(" de 00:00 a 24:00");
        break;
    case HistoryPeriod::semana:
        // Today counts as one of the seven days, hence six back: on the 20th the period runs from
        // the start of the 14th to the start of the 21st.
        query.from = localMidnight(today.addDays(-6));
        query.to = localMidnight(today.addDays(1));
        m_periodLabel =
            QStringLiteral("Del ") + shortDate(today.addDays(-6)) + QStringLiteral(" al ") + shortDate(today);
        break;
    case HistoryPeriod::todo:
        m_periodLabel = QStringLiteral("Todos los documentos");
        break;
    case HistoryPeriod::fechas:
        if (m_range) {
            query.from = localMidnight(m_range->start);
            // The last day chosen is included, so the bound moves to the midnight after it.
            query.to = localMidnight(m_range->end.addDays(1));
            m_periodLabel = QStringLiteral("Del ") + shortDate(m_range->start) + QStringLiteral(" al ") +
                            shortDate(m_range->end);
        }
        break;
    }
    query.text = m_search;
    if (m_type == QStringLiteral("customer"))
        query.types = {QStringLiteral("factura"), QStringLiteral("albaran")};
    else if (m_type != QStringLiteral("all"))
        query.types = {m_type};
    query.employeeId = m_employeeId;
    query.paymentMethod = m_method;
    return query;
}

DocumentHistoryModel::~DocumentHistoryModel() {
    stopTotals();
}

// Raises the flag the running totals share, then lets go of it. The coroutine holds its own
// reference, so it still sees the flag raised, and a later load gets a fresh one.
void DocumentHistoryModel::stopTotals() {
    if (m_totalsStop)
        m_totalsStop->store(true);
    m_totalsStop.reset();
}

// The first page is read at once; the totals of the whole filter (a second over a year of "Todo")
// follow from a worker. They belong to the rows shown: the next rows shown abandon them, a failed
// reload (which keeps the rows) does not.
void DocumentHistoryModel::reload(bool keep) {
    // Each call takes a new number. The signal below may lead a listener to reload again, and the
    // outer call then finds its number outdated and leaves the result and the loading flag to the
    // newer one.
    const quint64 sequence = ++m_sequence;
    // With keep, as many rows are asked for as are now shown, in a single page, so a refresh does
    // not shorten the list. With a page size of 50 and 120 rows shown, it asks for 120.
    const int limit = keep ? std::max(pageSize, int(m_rows.size())) : pageSize;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        const DocumentQuery asked = query();
        DocumentPage page = DocumentHistory(m_store).searchDocuments(asked, std::nullopt, limit);
        if (sequence != m_sequence)
            return;
        // From here the read has succeeded. Rows, cursor and shown query are replaced together,
        // because loadMore() continues from the cursor with that same query.
        m_rows = std::move(page.rows);
        m_cursor = std::move(page.next);
        stopTotals();
        m_totals.reset();
        m_totalsError.reset();
        m_showsTotals = m_store.can(QString::fromLatin1(permission::historyTotals));
        m_shownQuery = asked;
        if (m_showsTotals)
            startMainFlow(loadTotals(asked), m_store.databasePath());
    } catch (const PermissionDenied&) {
        // This refusal has its own wording, so it is caught ahead of the general PosException.
        if (sequence != m_sequence)
            return;
        m_error = QStringLiteral("Necesitas el permiso «Consultar tickets» para ver el historial.");
    } catch (const PosException& refusal) {
        if (sequence != m_sequence)
            return;
        m_error = refusal.message();
    } catch (const std::exception&) {
        if (sequence != m_sequence)
            return;
        m_error = QStringLiteral("No se pudo leer el historial. Los documentos siguen guardados.");
    }
    // Success and failure both end here. After a failure the earlier rows, cursor and shown query
    // are still in place beside the error.
    m_loading = false;
    Q_EMIT changed();
}

// The query is taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> DocumentHistoryModel::loadTotals(DocumentQuery query) {
    const QPointer<DocumentHistoryModel> self(this);
    // The local copy keeps the flag alive while the worker runs, even after stopTotals() has
    // dropped the member.
    const auto stop = std::make_shared<std::atomic_bool>(false);
    m_totalsStop = stop;
    // The outcome stays in locals until the model is known to exist still; the await may end after
    // its destruction.
    std::optional<DocumentTotals> totals;
    std::optional<QString> failure;
    try {
        totals = co_await DocumentHistory(m_store).documentTotalsOnWorker(std::move(query), stop);
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (const std::exception&) {
        failure = QStringLiteral("No se pudieron calcular los totales. Los documentos siguen guardados.");
    }
    // An abandoned load leaves without touching m_totalsStop, which by now may belong to a newer
    // load.
    if (!self || stop->load())
        co_return;
    m_totalsStop.reset();
    m_totals = totals;
    m_totalsError = failure;
    Q_EMIT totalsChanged();
}

// Repeats the totals for the query of the rows shown, not for the current choices. Clearing the
// error first makes the line read as calculating again.
void DocumentHistoryModel::retryTotals() {
    if (!m_showsTotals || !m_shownQuery || totalsLoading())
        return;
    m_totals.reset();
    m_totalsError.reset();
    startMainFlow(loadTotals(*m_shownQuery), m_store.databasePath());
    Q_EMIT totalsChanged();
}

void DocumentHistoryModel::loadMore() {
    if (!m_cursor || m_loading || m_loadingMore || !m_shownQuery)
        return;
    // A reload started meanwhile changes the sequence. Its rows belong to another query or page,
    // so the page read here is then dropped, not appended.
    const quint64 sequence = m_sequence;
    m_loadingMore = true;
    Q_EMIT changed();
    try {
        DocumentPage page = DocumentHistory(m_store).searchDocuments(*m_shownQuery, m_cursor, pageSize);
        if (sequence == m_sequence) {
            m_rows.append(page.rows);
            m_cursor = std::move(page.next);
        }
    } catch (const std::exception&) {
        // The rows and the cursor are untouched on failure, so the next call asks for the same
        // page again.
        if (m_notice)
            m_notice(QStringLiteral("No se pudieron cargar más documentos. Vuelve a intentarlo."), true);
    }
    m_loadingMore = false;
    Q_EMIT changed();
}

// Everything read under the previous access is dropped before reading again, so a refused reload
// leaves no earlier rows or totals on show. The new sequence number also discards a page read in
// progress. The chosen filters stay.
void DocumentHistoryModel::accessChanged() {
    ++m_sequence;
    stopTotals();
    m_rows.clear();
    m_totals.reset();
    m_totalsError.reset();
    m_cursor.reset();
    m_shownQuery.reset();
    reload();
}

QCoro::Task<void> DocumentHistoryModel::pickDates() {
    const QPointer<DocumentHistoryModel> self(this);
    const QDate today = localNow().date();
    // Without an earlier range the dialog proposes the last seven days, today included.
    DateRangeRequest request{QStringLiteral("Fechas del historial"), QDate(2020, 1, 1),
                             QDate(today.year() + 1, 1, 1),
                             m_range.value_or(DateRange{today.addDays(-6), today})};
    const std::optional<DateRange> chosen = co_await m_prompts.dateRange(std::move(request));
    // The model may be gone once the dialog closes. Cancelling keeps the period and range as they
    // were.
    if (!self || !chosen)
        co_return;
    m_range = *chosen;
    m_period = HistoryPeriod::fechas;
    reload();
}

void DocumentHistoryModel::choosePeriod(HistoryPeriod period) {
    m_period = period;
    reload();
}

void DocumentHistoryModel::chooseType(const QString& type) {
    m_type = type;
    reload();
}

void DocumentHistoryModel::chooseEmployee(std::optional<QString> employeeId) {
    m_employeeId = std::move(employeeId);
    reload();
}

void DocumentHistoryModel::chooseMethod(std::optional<QString> method) {
    m_method = std::move(method);
    reload();
}

// The text is stored at once but read only after the delay, so typing need not query on every key.
// A reload for another reason in the meantime already uses the new text.
void DocumentHistoryModel::setSearch(const QString& text) {
    m_search = text;
    m_searchTimer = m_timers.start(std::chrono::milliseconds(searchDelayMs), [this] {
        m_searchTimer.reset();
        reload();
    });
}

// An error takes precedence, then the waiting message, then the figures. Sales, collected and net
// always appear with the totals; the other amounts only when they are not zero.
QList<TotalsPiece> DocumentHistoryModel::totalsPieces() const {
    if (m_totalsError)
        return {{*m_totalsError}};
    if (!m_totals)
        return {{QStringLiteral("Calculando totales…")}};
    const DocumentTotals& totals = *m_totals;
    QList<TotalsPiece> pieces{{m_periodLabel + QStringLiteral(" · ") + documentCount(totals.count), true}};
    // Under a method every amount is its share: said once, before them.
    if (m_shownQuery && m_shownQuery->paymentMethod)
        pieces.append(
            {QStringLiteral("Solo la parte de ") + paymentMethodLabel(*m_shownQuery->paymentMethod)});
    pieces.append({QStringLiteral("Ventas ") + money(totals.total)});
    pieces.append(
        {(totals.refunds != 0 ? QStringLiteral("Cobrado tras devoluciones ") : QStringLiteral("Cobrado ")) +
         money(totals.paid)});
    if (totals.writeOff != 0)
        pieces.append({QStringLiteral("Impagos ") + money(totals.writeOff)});
    if (totals.recovered != 0)
        pieces.append({QStringLiteral("Impagos recuperados ") + money(totals.recovered)});
    if (totals.onAccount != 0)
        pieces.append({QStringLiteral("A cuenta, sin ticket en la jornada ") + money(totals.onAccount)});
    if (totals.refunds != 0)
        pieces.append({QStringLiteral("Devoluciones ") + money(totals.refunds)});
    // Refunds are added, not subtracted, so they must come with a negative sign: sales of 100 and
    // refunds of -20 give a net of 80.
    pieces.append({QStringLiteral("Neto ") + money(totals.total + totals.refunds), true});
    return pieces;
}

QString DocumentHistoryModel::periodLine() const {
    return m_periodLabel.isEmpty() ? QStringLiteral("Consulta de tickets individuales") : m_periodLabel;
}

// While a cursor remains there are more pages and the end is not announced. Without one, the rows
// loaded are the whole result, so their number is the count.
QString DocumentHistoryModel::footerText() const {
    if (m_cursor)
        return {};
    return QStringLiteral("Fin del historial con estos filtros · ") + documentCount(m_rows.size());
}

QString DocumentHistoryModel::emptyText() const {
    return m_periodNote.isEmpty() ? QStringLiteral("No hay documentos con estos filtros.") : m_periodNote;
}

} // namespace norvan
