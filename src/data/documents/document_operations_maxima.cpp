/*
 * Collects the highest counter of each series prefix into a map sorted by prefix. The numbered
 * tables are scanned first, then the restore floor can raise a prefix or add one. Values without a
 * usable number are skipped, but a floor of the wrong shape throws and no result is returned.
 */
#include "data/documents/document_numbers_internal.h"
#include "data/documents/document_operations.h"
#include "data/store/pos_store_internal.h"
#include "domain/json.h"

#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <stdexcept>

namespace norvan {
namespace {

constexpr const char* numberedTables[] = {"receipts", "refunds", "testInvoices", "customerDocuments",
                                          "dayClosures"};

bool hasTable(SQLite::Database& db, const char* name) {
    SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, name);
    return st.executeStep();
}

// Keeps the larger number, so neither the order of rows nor that of tables affects the result.
void raise(QMap<QString, qint64>& maxima, const QString& prefix, qint64 number) {
    auto found = maxima.find(prefix);
    if (found == maxima.end())
        maxima.insert(prefix, number);
    else if (number > *found)
        *found = number;
}

} // namespace

QMap<QString, qint64> readDocumentNumberMaxima(SQLite::Database& db) {
    // The first group is lazy so that the second takes the whole final run of digits:
    // "TK25-000123" gives "TK25-" and "000123". A greedy one would leave it just the "3".
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    QMap<QString, qint64> maxima;
    for (const char* table : numberedTables) {
        if (!hasTable(db, table))
            continue;
        // Table names come from the list above, never from outside.
        SQLite::Statement st(db, std::string("SELECT number FROM ") + table);
        while (st.executeStep()) {
            const QRegularExpressionMatch match =
                numbered.match(QString::fromStdString(st.getColumn(0).getString()));
            if (!match.hasMatch())
                continue;
            // A run of digits too large for 64 bits clears the flag and the row is left out.
            bool ok = false;
            const qint64 number = match.captured(2).toLongLong(&ok);
            if (ok)
                raise(maxima, match.captured(1), number);
        }
    }
    SQLite::Statement floorRow(db, "SELECT value FROM settings WHERE key = 'documentNumberFloor'");
    const QString floorSetting =
        floorRow.executeStep() ? QString::fromStdString(floorRow.getColumn(0).getString()) : QString();
    if (floorSetting.isEmpty())
        return maxima;
    const Json floor = parseJson(floorSetting);
    if (!floor.is_object())
        throw std::invalid_argument("documentNumberFloor is not a JSON object");
    // One counter that is not an integer rejects the whole floor, along with the maxima gathered
    // so far.
    for (auto member = floor.begin(); member != floor.end(); ++member) {
        if (!member->is_number_integer())
            throw std::invalid_argument("documentNumberFloor holds a counter that is not an integer");
        raise(maxima, QString::fromStdString(member.key()), member->get<qint64>());
    }
    return maxima;
}

QMap<QString, qint64> DocumentOperations::documentNumberMaxima() {
    return readDocumentNumberMaxima(internal(m_store).database());
}

} // namespace norvan
