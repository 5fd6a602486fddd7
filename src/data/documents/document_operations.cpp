#include "data/documents/document_operations.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"

#include <stdexcept>

namespace norvan {

namespace {

const QString kTrainingLegend = QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL");
const QString kLegacyLegend = QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL");

struct Series {
    const char* kind;
    const char* testPrefix;
    const char* realLetters;
    QList<const char*> tables;
};

const QList<Series>& allSeries() {
    static const QList<Series> series = {
        {"ticket", "PR-", "TK", {"receipts"}},
        {"refund", "DV-", "RT", {"refunds"}},
        {"factura", "FP-", "FA", {"testInvoices", "customerDocuments"}},
        {"albaran", "AP-", "AL", {"testInvoices", "customerDocuments"}},
        {"z", "Z-", "ZR", {"dayClosures"}},
    };
    return series;
}

const Series& seriesOf(const QString& kind) {
    for (const Series& series : allSeries()) {
        if (kind == QLatin1String(series.kind))
            return series;
    }
    throw std::invalid_argument("unknown document kind");
}

// One constant statement per numbered table. The unique index on `number` serves the prefix
// range; the end bound is the prefix with its last character raised by one.
const char* highestCounterSql(const QString& table) {
    if (table == QLatin1String("receipts"))
        return "SELECT MAX(CAST(substr(number, length(?1) + 1) AS INTEGER)) FROM receipts "
               "WHERE number >= ?1 AND number < ?2";
    if (table == QLatin1String("refunds"))
        return "SELECT MAX(CAST(substr(number, length(?1) + 1) AS INTEGER)) FROM refunds "
               "WHERE number >= ?1 AND number < ?2";
    if (table == QLatin1String("testInvoices"))
        return "SELECT MAX(CAST(substr(number, length(?1) + 1) AS INTEGER)) FROM testInvoices "
               "WHERE number >= ?1 AND number < ?2";
    if (table == QLatin1String("customerDocuments"))
        return "SELECT MAX(CAST(substr(number, length(?1) + 1) AS INTEGER)) FROM customerDocuments "
               "WHERE number >= ?1 AND number < ?2";
    if (table == QLatin1String("dayClosures"))
        return "SELECT MAX(CAST(substr(number, length(?1) + 1) AS INTEGER)) FROM dayClosures "
               "WHERE number >= ?1 AND number < ?2";
    throw std::invalid_argument("unknown numbered table");
}

QString prefixEnd(const QString& prefix) {
    QString end = prefix;
    end.back() = QChar(end.back().unicode() + 1);
    return end;
}

qint64 floorFor(const QString& floorSetting, const QString& prefix) {
    if (floorSetting.isEmpty())
        return 0;
    const Json floor = parseJson(floorSetting);
    if (!floor.is_object())
        throw std::invalid_argument("documentNumberFloor is not a JSON object");
    const auto found = floor.find(prefix.toStdString());
    if (found == floor.end())
        return 0;
    if (!found->is_number_integer())
        throw std::invalid_argument("documentNumberFloor holds a counter that is not an integer");
    return found->get<qint64>();
}

} // namespace

const QList<QPair<QString, QString>>& DocumentOperations::documentModeLabels() {
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("pruebas"), QStringLiteral("Control local")},
        {QStringLiteral("formacion"), QStringLiteral("Formación")},
        {QStringLiteral("real"), QStringLiteral("Uso real")},
    };
    return labels;
}

QString DocumentOperations::documentLegendFor(const QString& mode) {
    if (mode == QLatin1String("formacion"))
        return kTrainingLegend;
    return QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO");
}

QString DocumentOperations::legacyLegendFor(bool training) {
    return training ? kTrainingLegend : kLegacyLegend;
}

QString DocumentOperations::documentModeOf(const Json& snapshot, bool training) {
    const auto found = snapshot.is_object() ? snapshot.find("documentMode") : snapshot.end();
    if (snapshot.is_object() && found != snapshot.end() && found->is_string()) {
        const QString mode = QString::fromStdString(found->get<std::string>());
        for (const auto& known : documentModeLabels()) {
            if (mode == known.first)
                return mode;
        }
    }
    return training ? QStringLiteral("formacion") : QStringLiteral("pruebas");
}

QString DocumentOperations::documentSeries(const QString& kind, const QString& mode, const QDateTime& time) {
    const Series& series = seriesOf(kind);
    if (mode != QLatin1String("real"))
        return QString::fromLatin1(series.testPrefix);
    const int year = time.toLocalTime().date().year() % 100;
    return QString::fromLatin1(series.realLetters) + QStringLiteral("%1-").arg(year, 2, 10, QLatin1Char('0'));
}

QString DocumentOperations::documentMode() const {
    if (m_store.session().inTraining())
        return QStringLiteral("formacion");
    return m_store.session().operatingMode == QLatin1String("real") ? QStringLiteral("real")
                                                                    : QStringLiteral("pruebas");
}

Receipt DocumentOperations::documentFromRow(const Row& row) const {
    Receipt receipt = Receipt::fromRow(row);
    const auto mode = receipt.snapshot.find("documentMode");
    if (mode != receipt.snapshot.end() && mode->is_string())
        return receipt;
    const bool training = m_store.session().inTraining();
    receipt.snapshot["documentMode"] = training ? "formacion" : "pruebas";
    receipt.snapshot["legend"] = legacyLegendFor(training);
    receipt.snapshot["legacyMode"] = true;
    return receipt;
}

QString DocumentOperations::nextNumber(SQLite::Database& transaction, const QString& kind,
                                       const QString& prefix) {
    if (prefix.isEmpty())
        throw std::invalid_argument("empty document prefix");
    qint64 highest = 0;
    for (const char* table : seriesOf(kind).tables) {
        const QString name = QString::fromLatin1(table);
        if (!sql::integer(transaction, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", name))
            continue;
        highest = std::max(
            highest,
            sql::integer(transaction, highestCounterSql(name), prefix, prefixEnd(prefix)).value_or(0));
    }
    const QString floorSetting =
        sql::text(transaction, "SELECT value FROM settings WHERE key = 'documentNumberFloor'")
            .value_or(QString());
    highest = std::max(highest, floorFor(floorSetting, prefix));
    return prefix + QStringLiteral("%1").arg(highest + 1, 6, 10, QLatin1Char('0'));
}

} // namespace norvan
