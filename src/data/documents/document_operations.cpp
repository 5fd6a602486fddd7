/*
 * Works out the mode a document is issued in, the series prefix and legend that go with it, and
 * its next number. Kind, mode and date give the prefix; the number is one more than the higher of
 * the counter stored for that prefix and the restore floor. Training outranks the operating mode,
 * which comes from the session outside a transaction and from the settings table inside one. A
 * switch of mode is therefore written to the table first and handed to the store afterwards.
 */
#include "data/documents/document_numbers_internal.h"
#include "data/documents/document_operations_internal.h"

#include "data/store/key_range.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"

#include <QHash>
#include <QRegularExpression>
#include <limits>
#include <optional>
#include <stdexcept>

namespace norvan {

namespace {

const QString kTrainingLegend = QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL");
const QString kLegacyLegend = QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL");

// The test prefix is complete as it stands, while the real letters still need the year and a dash:
// a ticket is "PR-" in test and "TK25-" in real use during 2025.
struct Series {
    const char* kind;
    const char* testPrefix;
    const char* realLetters;
};

const QList<Series>& allSeries() {
    static const QList<Series> series = {
        {"ticket", "PR-", "TK"},  {"refund", "DV-", "RT"}, {"factura", "FP-", "FA"},
        {"albaran", "AP-", "AL"}, {"z", "Z-", "ZR"},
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

// The restore floor of one prefix, or 0 when there is no setting or no entry for it. A floor of
// the wrong shape throws, so nextNumber issues nothing from it, whereas readDocumentNumberMaxima
// passes over the same values.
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

// Anything but an exact "real" counts as "pruebas", a missing row included.
QString storedOperatingMode(SQLite::Database& executor) {
    return sql::text(executor, "SELECT value FROM settings WHERE key = 'operatingMode'") ==
                   QStringLiteral("real")
               ? QStringLiteral("real")
               : QStringLiteral("pruebas");
}

// Checks that the holder's data is filled in and no longer the placeholder. The tax id is judged
// by shape only, after trimming and upper-casing: "b12345678" passes, "B-12345678" does not
// because of the dash.
bool holderComplete(PosStore& store) {
    const QString name = store.setting(QStringLiteral("businessName")).trimmed();
    const QString taxId = store.setting(QStringLiteral("businessTaxId")).trimmed().toUpper();
    const QString address = store.setting(QStringLiteral("businessAddress")).trimmed();
    // Anchored so that the whole id has to be nine characters; a plain match would also accept
    // nine in a row inside a longer text.
    static const QRegularExpression taxIdForm(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9]{9}")));
    return !name.isEmpty() && name != QStringLiteral("Mi establecimiento") &&
           taxId != QLatin1String("FICTICIO") && taxIdForm.match(taxId).hasMatch() && !address.isEmpty();
}

// The prefix and the counter of a stored number; none when it does not end in digits or the
// counter does not fit a 64-bit integer (it is then no counter this program wrote).
std::optional<QPair<QString, qint64>> splitNumber(const QString& number) {
    // Walks back from the end to the first character that is not a digit. "TK25-000123" stops
    // after the dash and gives "TK25-" and 123, so the year stays in the prefix.
    qsizetype start = number.size();
    while (start > 0 && number.at(start - 1) >= QLatin1Char('0') && number.at(start - 1) <= QLatin1Char('9'))
        --start;
    // No digit at the end; an empty value leaves here too.
    if (start == number.size())
        return std::nullopt;
    bool fits = false;
    const qint64 counter = QStringView(number).mid(start).toLongLong(&fits);
    if (!fits)
        return std::nullopt;
    return QPair<QString, qint64>(number.left(start), counter);
}

} // namespace

const QList<QPair<QString, QString>>& DocumentOperations::documentModeLabels() {
    // documentModeOf also takes this list as the set of valid modes, so an entry added here is
    // accepted in snapshots as well.
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("pruebas"), QStringLiteral("Control local")},
        {QStringLiteral("formacion"), QStringLiteral("Formación")},
        {QStringLiteral("real"), QStringLiteral("Uso real")},
    };
    return labels;
}

QString DocumentOperations::documentLegendFor(const QString& mode) {
    // Real and test documents carry the same legend; only training differs.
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
    // Reached when the mode is absent, not a string or not a known one. The fallback is never
    // "real".
    return training ? QStringLiteral("formacion") : QStringLiteral("pruebas");
}

QString DocumentOperations::documentSeries(const QString& kind, const QString& mode, const QDateTime& time) {
    const Series& series = seriesOf(kind);
    // Training and test documents share one prefix, as every mode other than "real" ends here.
    if (mode != QLatin1String("real"))
        return QString::fromLatin1(series.testPrefix);
    // The year is taken in local time: 23:30 UTC on 31 December 2024 is already 2025 at UTC+1 and
    // gives "TK25-". A new year means a new prefix, and with it a separate count.
    const int year = time.toLocalTime().date().year() % 100;
    return QString::fromLatin1(series.realLetters) + QStringLiteral("%1-").arg(year, 2, 10, QLatin1Char('0'));
}

QString DocumentOperations::documentMode() const {
    if (m_store.session().inTraining())
        return QStringLiteral("formacion");
    return m_store.session().operatingMode == QLatin1String("real") ? QStringLiteral("real")
                                                                    : QStringLiteral("pruebas");
}

QString DocumentOperationsInternal::documentMode(SQLite::Database& transaction) const {
    if (m_store.session().inTraining())
        return QStringLiteral("formacion");
    return storedOperatingMode(transaction);
}

void DocumentOperations::setOperatingMode(const QString& mode, const QString& reason) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    rules.validate = [&] {
        if (mode != QLatin1String("pruebas") && mode != QLatin1String("real"))
            throw PosException(QStringLiteral("Modo no válido."));
        if (m_store.session().inTraining())
            throw PosException(QStringLiteral("La base de formación siempre emite documentos de formación."));
        if (reason.trimmed().isEmpty())
            throw PosException(QStringLiteral("Indica el motivo."));
        // Only the move to "real" needs the holder's data; going back to "pruebas" does not.
        if (mode == QLatin1String("real") && !holderComplete(m_store))
            throw PosException(QStringLiteral(
                "Completa antes los datos reales del titular: razón social, NIF y domicilio."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        // A shift without closedAt is still open. Checked in the same write scope as the change,
        // and before it, so a refusal leaves the setting untouched.
        if (sql::integer(scope.db(), "SELECT 1 FROM shifts WHERE closedAt IS NULL LIMIT 1"))
            throw PosException(QStringLiteral("Cierra la caja (Z) antes de cambiar de modo: un cierre no "
                                              "mezcla control local y uso real."));
        // Read before the replace below, because the audit entry shows both modes, as in "pruebas
        // → real · reason".
        const QString previous = storedOperatingMode(scope.db());
        sql::exec(scope.db(), "INSERT OR REPLACE INTO settings(key, value) VALUES ('operatingMode', ?)",
                  mode);
        scope.audit(QStringLiteral("operatingModeChanged"), mode,
                    previous + QStringLiteral(" → ") + mode + QStringLiteral(" · ") + reason.trimmed());
    });
    // Reached only when the write has returned without throwing. documentMode() without a
    // transaction reads the session, so the store must be told as well as the table.
    m_store.setOperatingMode(mode);
}

// The first item uses the same check as setOperatingMode, so list and switch agree on the holder's
// data. The other three carry fixed states.
QList<RealModeItem> DocumentOperations::realModeChecklist() {
    return {
        {QStringLiteral("titular"),
         QStringLiteral("Datos del titular: nombre o razón social, NIF y domicilio"),
         QStringLiteral("Se imprimen en cada ticket (Configuración › Datos del negocio). El NIF debe ser el "
                        "real del titular."),
         holderComplete(m_store)},
        {QStringLiteral("series"), QStringLiteral("Series propias del modo real (TK, RT, FA, AL + año)"),
         QStringLiteral("Separadas de las de control local. Que el gestor confirme que le sirven."), true},
        {QStringLiteral("reglamento"),
         QStringLiteral("Requisitos del Reglamento de sistemas de facturación (registro encadenado, huella, "
                        "QR y declaración responsable)"),
         QStringLiteral("No implementados en esta versión. Mientras falten, todo documento lleva «FISCAL NO "
                        "CONECTADO · CONTROL INTERNO»."),
         false},
        {QStringLiteral("gestor"),
         QStringLiteral("Confirmación del gestor: plazos aplicables al titular y uso de este programa"),
         QStringLiteral(
             "Sociedades: antes del 1/1/2027; resto: antes del 1/7/2027 (AEAT, RD-ley 15/2025). El "
             "productor del programa debe ofrecerlo adaptado y con declaración responsable."),
         false},
    };
}

QList<QPair<QString, qint64>> readDocumentNumberMaxima(SQLite::Database& db) {
    QList<QPair<QString, qint64>> maxima;
    // Index of each prefix in the list, since a hash keeps no order of its own. The indexes stay
    // valid because the list is only appended to.
    QHash<QString, qsizetype> positions;
    const auto raise = [&](const QString& prefix, qint64 value) {
        const auto found = positions.constFind(prefix);
        if (found == positions.cend()) {
            positions.insert(prefix, maxima.size());
            maxima.append({prefix, value});
        } else if (maxima[*found].second < value) {
            maxima[*found].second = value;
        }
    };
    // The order of the tables decides the order of the prefixes in the result.
    for (const char* table : {"receipts", "refunds", "testInvoices", "customerDocuments", "dayClosures"}) {
        // A database without one of these tables is still read; selecting from an absent table
        // would fail.
        if (!sql::integer(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                          QString::fromLatin1(table)))
            continue;
        // Table names come from the list above, never from outside.
        const QString query = QStringLiteral("SELECT number FROM ") + QString::fromLatin1(table);
        for (const Row& row : sql::rows(db, query.toUtf8().constData())) {
            if (const auto split = splitNumber(row.value(QStringLiteral("number")).toString()))
                raise(split->first, split->second);
        }
    }
    const QString floorSetting =
        sql::text(db, "SELECT value FROM settings WHERE key = 'documentNumberFloor'").value_or(QString());
    if (!floorSetting.isEmpty()) {
        // Parsed without exceptions: malformed text gives a discarded value, which is not an
        // object, and the maxima from the tables are returned as they are.
        const Json floor = Json::parse(floorSetting.toStdString(), nullptr, /*allow_exceptions=*/false);
        if (floor.is_object()) {
            for (const auto& [prefix, value] : floor.items()) {
                // The JSON library holds non-negative integers as unsigned, so one above the
                // signed maximum has to be stopped before the conversion, which would turn it
                // negative. A prefix found only in the floor still gets an entry.
                if (value.is_number_integer() &&
                    (!value.is_number_unsigned() ||
                     value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max())))
                    raise(QString::fromStdString(prefix), value.get<qint64>());
            }
        }
    }
    return maxima;
}

QList<QPair<QString, qint64>> DocumentOperations::documentNumberMaxima() {
    return readDocumentNumberMaxima(internal(m_store).database());
}

Receipt DocumentOperationsInternal::documentFromRow(const Row& row) const {
    Receipt receipt = Receipt::fromRow(row);
    const auto mode = receipt.snapshot.find("documentMode");
    // Any string is returned as stored, even one that documentModeOf would not recognise.
    if (mode != receipt.snapshot.end() && mode->is_string())
        return receipt;
    // With no mode stored, the store's training flag decides both mode and legend, and legacyMode
    // marks the snapshot as completed here rather than at issue.
    const bool training = m_store.session().inTraining();
    receipt.snapshot["documentMode"] = training ? "formacion" : "pruebas";
    receipt.snapshot["legend"] = legacyLegendFor(training);
    receipt.snapshot["legacyMode"] = true;
    return receipt;
}

QString DocumentOperationsInternal::nextNumber(SQLite::Database& transaction, const QString& kind,
                                               const QString& prefix) {
    seriesOf(kind); // an unknown kind is a caller's fault
    // A prefix ending in a digit could not be split off again: "TK25" with "000001" would be read
    // back as "TK" and 25000001.
    if (prefix.isEmpty() || prefix.back().isDigit())
        throw std::invalid_argument("document prefix must end in a non-digit");
    // A prefix first asked for is counted once from the history; each insert keeps it raised.
    std::optional<qint64> counted =
        sql::integer(transaction, "SELECT highest FROM documentCounters WHERE prefix = ?", prefix);
    if (!counted) {
        counted =
            sql::integer(transaction, schema::documentCounterSeed, prefix, keyRangeEnd(prefix)).value_or(0);
        // Saved in the caller's transaction, so a rollback removes it too. This is the count
        // before the floor, which is applied anew on each call.
        sql::exec(transaction, "INSERT INTO documentCounters(prefix, highest) VALUES (?, ?)", prefix,
                  *counted);
    }
    qint64 highest = *counted;
    const QString floorSetting =
        sql::text(transaction, "SELECT value FROM settings WHERE key = 'documentNumberFloor'")
            .value_or(QString());
    // With a counter of 41 and a floor of 120 the next number is 121; once the counter passes the
    // floor, the floor has no effect. Nothing is raised here, so a second call before the document
    // is stored returns the same number.
    highest = std::max(highest, floorFor(floorSetting, prefix));
    // Six digits is a minimum: after 999999 comes 1000000, and from there text order no longer
    // follows number order.
    return prefix + QStringLiteral("%1").arg(highest + 1, 6, 10, QLatin1Char('0'));
}

} // namespace norvan
