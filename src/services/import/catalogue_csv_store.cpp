/*
 * Writes the active catalogue as CSV and reads an edited copy back. An import runs the whole text
 * through the preview, which decodes it, compares the header and judges the records one by one,
 * giving either values or a reason for refusal. Only when no row carries an error do the collected
 * values go to the store, in one call. The preview itself only reads, so it can be shown before
 * importing.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/pos_exception.h"
#include "services/import/catalogue_csv.h"

#include <QRegularExpression>
#include <QSet>

namespace norvan {

QString CatalogueCsv::exportCsv(PosStore& store) {
    QList<QStringList> records = CatalogueCsvOperations(store).exportRecords();
    // Goes first because preview refuses a text whose first record differs from it.
    records.prepend(header);
    return encode(records);
}

namespace {

std::optional<qint64> decimalInteger(const QString& text) {
    // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow; a plus sign,
    // spaces or decimals give no value.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

QList<CatalogueCsvRow> CatalogueCsv::preview(PosStore& store, const QString& text) {
    const QList<QStringList> records = decode(text);
    // Names and order of the columns must match exactly, since the fields below are read by
    // position.
    if (records.isEmpty() || records.first().join(u';') != header.join(u';'))
        throw PosException(
            QStringLiteral("Cabecera CSV no compatible; exporta la carta para ver el formato."));
    // Taken once: rows are judged against the catalogue as it stands, not as earlier rows of the
    // file would leave it.
    const CatalogueCsvState state = CatalogueCsvOperations(store).state();
    CatalogueOperations catalogue(store);
    QSet<QString> seenIds;
    QSet<QString> seenCodes;
    QList<CatalogueCsvRow> rows;
    for (qsizetype index = 1; index < records.size(); ++index) {
        const QStringList& fields = records.at(index);
        CatalogueCsvRow row;
        row.row = static_cast<int>(index + 1);
        if (fields.size() > 1)
            row.name = fields.at(1).trimmed();
        // Returns the first reason found, or nothing once row.values is filled, so a row ends with
        // either an error or values.
        const auto judge = [&]() -> std::optional<QString> {
            if (fields.size() != 8)
                return QStringLiteral("Número de columnas incorrecto.");
            const QString& id = fields.at(0);
            if (state.archivedProducts.contains(id))
                return QStringLiteral("Artículo archivado: no se reactiva al importar.");
            // Noted before the later checks, so a second row with the same id is refused even when
            // the first one fails further down. A missing id is reported as missing, not as
            // repeated.
            const bool repeatedId = seenIds.contains(id);
            seenIds.insert(id);
            if (id.isEmpty())
                return QStringLiteral("Falta el identificador (columna id). Los artículos nuevos se crean en "
                                      "«Tu carta»; luego exporta la carta para editarlos aquí.");
            if (repeatedId)
                return QStringLiteral("Identificador repetido: otra fila del fichero ya lo usa.");
            if (fields.at(1).trimmed().isEmpty())
                return QStringLiteral("Falta el nombre (columna nombre).");
            if (!state.activeFamilies.contains(fields.at(2)))
                return QStringLiteral(
                    "Familia inexistente. Importa en el mismo catálogo o adapta la familia.");
            // The four columns are parsed first; the checks that follow then name the leftmost
            // unreadable one.
            const std::optional<qint64> vat = decimalInteger(fields.at(3));
            const std::optional<qint64> position = decimalInteger(fields.at(7));
            const Json prices = parseJson(fields.at(5));
            const Json details = parseJson(fields.at(6));
            const bool integers =
                prices.is_object() && std::all_of(prices.begin(), prices.end(),
                                                  [](const Json& v) { return v.is_number_integer(); });
            // The first unreadable column, named with the article it belongs to.
            const auto unreadable = [&fields](qsizetype column, const QString& expected) -> QString {
                return QStringLiteral("«") + fields.at(1).trimmed() +
                       QStringLiteral("»: no se puede leer la columna ") + header.at(column) +
                       QStringLiteral(" (") + expected + QStringLiteral(").");
            };
            if (!vat)
                return unreadable(3, QStringLiteral("un número entero: 0, 4, 10 o 21"));
            if (!integers)
                return unreadable(5, QStringLiteral("precios en céntimos, como {\"barra\":250,\"salon\":250,"
                                                    "\"terraza\":280}"));
            if (!details.is_object())
                return unreadable(6, QStringLiteral("opciones entre llaves, como {}"));
            if (!position)
                return unreadable(7, QStringLiteral("un número entero"));
            // The three named tariffs must be present. Further keys are allowed but must meet the
            // same range, 0 to 10,000,000 cents. An empty object passes the integer check above
            // and is refused here.
            const bool pricesValid = prices.contains("barra") && prices.contains("salon") &&
                                     prices.contains("terraza") &&
                                     std::all_of(prices.begin(), prices.end(), [](const Json& v) {
                                         if (v.is_number_unsigned())
                                             return v.get<quint64>() <= 10'000'000;
                                         return v.get<qint64>() >= 0 && v.get<qint64>() <= 10'000'000;
                                     });
            if ((*vat != 0 && *vat != 4 && *vat != 10 && *vat != 21) || !pricesValid)
                return QStringLiteral("IVA o precios no válidos.");
            const QString& code = fields.at(4);
            if (!code.isEmpty()) {
                const bool repeated = seenCodes.contains(code);
                seenCodes.insert(code);
                // A product may keep its own code. A code held by another active product is
                // refused, even if a different row of this file gives that product a new one.
                const auto owner = state.activeCodes.constFind(code);
                if (repeated || (owner != state.activeCodes.constEnd() && *owner != id))
                    return QStringLiteral("Código duplicado.");
            }
            try {
                catalogue.validateProductDetails(details);
            } catch (const PosException& refusal) {
                return refusal.message();
            } catch (const std::exception&) {
                return unreadable(6, QStringLiteral("opciones que el TPV reconozca"));
            }
            row.values = CatalogueCsvRecord{
                id, fields.at(1).trimmed(), fields.at(2), *vat, code, prices, details, *position};
            return std::nullopt;
        };
        row.error = judge();
        rows.append(row);
    }
    return rows;
}

int CatalogueCsv::importCsv(PosStore& store, const QString& text) {
    store.requirePermission(permission::editCatalogue);
    const QList<CatalogueCsvRow> rows = preview(store, text);
    QList<CatalogueCsvRecord> records;
    for (const CatalogueCsvRow& row : rows) {
        if (row.error)
            throw PosException(QStringLiteral("Corrige las filas con errores antes de importar."));
        // Without an error the values are present, as judge sets them just before it returns
        // nothing.
        records.append(*row.values);
    }
    return CatalogueCsvOperations(store).importRecords(records);
}

} // namespace norvan
