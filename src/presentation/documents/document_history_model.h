#pragma once

#include "data/documents/document_history.h"
#include "domain/employee.h"
#include "presentation/documents/history_period.h"
#include "presentation/prompts.h"
#include "presentation/shell/timer_source.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class PosStore;

// A small coloured label of the document screens.
struct DocumentTag {
    QString text;
    QColor color;
    bool operator==(const DocumentTag&) const = default;
};

// The look of a document type: its tag, colour and icon key (the type, or "sale" for one unknown).
struct DocumentLook {
    QString tag;
    QColor color;
    QString icon;
};
DocumentLook documentLook(const QString& type);
// The tags that open a document's row: its kind, and on a receipt what the house gave away
// («Invitación · 30,75 €», alone when nothing was charged).
QList<DocumentTag> documentKindTags(const QString& type, qint64 total, qint64 invited);
// The grey tag of a document mode; none for "real".
std::optional<DocumentTag> documentModeTag(const QString& mode);
// "05/03/2026".
QString shortDate(const QDate& date);

// One tile of the list, as text.
struct DocumentTileText {
    QString title;
    QString subtitle;
    QList<DocumentTag> tags;
    QString amount;
    QColor amountColor; // invalid: the normal text colour
    DocumentLook look;
};
DocumentTileText documentTile(const DocumentRow& row);

// One text of the totals line.
struct TotalsPiece {
    QString text;
    bool bold = false;
    bool operator==(const TotalsPiece&) const = default;
};

// The history's filters, list and totals without widgets. Reads are the store's own; the model
// draws nothing and says `changed` after each change of what is shown.
class DocumentHistoryModel : public QObject {
    Q_OBJECT

public:
    using Notice = std::function<void(const QString& text, bool failed)>;
    static constexpr int pageSize = 40;
    static constexpr int searchDelayMs = 350;
    static const QList<std::pair<HistoryPeriod, QString>>& periods();
    static const QList<std::pair<QString, QString>>& types();
    static const QList<std::pair<QString, QString>>& methods(); // "" is any

    DocumentHistoryModel(PosStore& store, Prompts& prompts, HistoryPeriod period, QString type,
                         std::optional<QString> hint, Notice notice,
                         TimerSource& timers = TimerSource::system(), QObject* parent = nullptr);
    ~DocumentHistoryModel() override;

    HistoryPeriod period() const { return m_period; }
    const QString& type() const { return m_type; }
    const std::optional<QString>& hint() const { return m_hint; }
    const std::optional<DateRange>& range() const { return m_range; }
    const std::optional<QString>& employeeId() const { return m_employeeId; }
    const std::optional<QString>& method() const { return m_method; }
    const QString& search() const { return m_search; }
    const QList<DocumentRow>& rows() const { return m_rows; }
    const std::optional<DocumentCursor>& cursor() const { return m_cursor; }
    const std::optional<DocumentTotals>& totals() const { return m_totals; }
    // Reading the totals of the rows shown, on a worker.
    bool totalsLoading() const { return m_totalsStop != nullptr; }
    const QString& periodLabel() const { return m_periodLabel; }
    const QString& periodNote() const { return m_periodNote; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<Employee>& employeeChoices() const { return m_employees; }
    quint64 sequence() const { return m_sequence; }
    bool showsTotals() const { return m_showsTotals; }
    // The totals of the rows shown could not be read: the box offers to read them again.
    bool totalsFailed() const { return m_totalsError.has_value(); }

    // Reads the employees for the filter and the first page.
    void start();
    DocumentQuery query();
    // `keep`: as many rows as are shown now, at least a page.
    void reload(bool keep = false);
    void loadMore();
    // Reads the totals of the rows shown again, after a failure; the rows stay as they are.
    void retryTotals();
    void accessChanged();
    QCoro::Task<void> pickDates();
    void choosePeriod(HistoryPeriod period);
    void chooseType(const QString& type);
    void chooseEmployee(std::optional<QString> employeeId);
    void chooseMethod(std::optional<QString> method);
    // Reloads once the typing has paused.
    void setSearch(const QString& text);

    // The totals box: "Calculando totales…" until they come, or the sentence of their failure.
    QList<TotalsPiece> totalsPieces() const;
    // The line in place of the totals box without the right to see them.
    QString periodLine() const;
    // The end of the list; empty while more can be loaded.
    QString footerText() const;
    // The sentence of an empty list.
    QString emptyText() const;

Q_SIGNALS:
    void changed();
    // The totals came (or failed) after the rows: only the totals box changes.
    void totalsChanged();

private:
    QDateTime localNow() const;
    // Abandons the totals under way, unseen.
    void stopTotals();
    QCoro::Task<void> loadTotals(DocumentQuery query);

    PosStore& m_store;
    Prompts& m_prompts;
    Notice m_notice;
    TimerSource& m_timers;
    HistoryPeriod m_period;
    QString m_type;
    std::optional<QString> m_hint;
    std::optional<DateRange> m_range;
    std::optional<QString> m_employeeId;
    std::optional<QString> m_method;
    QString m_search;
    QList<DocumentRow> m_rows;
    std::optional<DocumentCursor> m_cursor;
    std::optional<DocumentTotals> m_totals;
    std::optional<QString> m_totalsError;
    std::shared_ptr<std::atomic_bool> m_totalsStop; // of the totals read under way
    QString m_periodLabel;
    QString m_periodNote;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_showsTotals = false;
    std::optional<QString> m_error;
    QList<Employee> m_employees;
    quint64 m_sequence = 0;
    // The query of the reload whose rows are shown: the next pages continue it even after midnight
    // or a close of the day changed what the period means.
    std::optional<DocumentQuery> m_shownQuery;
    TimerHandle m_searchTimer;
};

} // namespace norvan
