/*
 * Turns article tables of varying layout into a plan of families and products, with a list of
 * skipped rows and warnings. Files are read on a worker thread into tables; one products table is
 * chosen, and a family table, if present, supplies names for family codes. A build walks the rows
 * once, reading prices, VAT and family, and then joins rows sharing a code into products with
 * variants. That second step needs the first complete, because one refused row spoils its whole
 * code. Counts gathered on the way become warnings.
 */
#include "services/import/catalogue_importer.h"

#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "services/import/import_fields.h"
#include "services/import/import_readers.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <limits>
#include <variant>

namespace norvan {

namespace {

// Empty text passes too; family() deals with an empty cell before it asks.
bool asciiDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

const QRegularExpression& yesPattern() {
    // The whole cell has to match, in either case: "si" and "1" count as yes, "10" does not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(S|SI|SÍ|Y|YES|T|TRUE|1|X|\.T\.)")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Trimmed, upper case, leading zeros before a digit dropped, so that 007 and 7 meet.
QString familyCodeKey(const QString& code) {
    QString key = code.trimmed().toUpper();
    // One character always remains: "000" ends as "0", while "0A" keeps its zero because no digit
    // follows it.
    while (key.size() > 1 && key.at(0) == u'0' && key.at(1).isDigit())
        key.remove(0, 1);
    return key;
}

} // namespace

CatalogueImporter::CatalogueImporter(QList<ImportTable> tables) : m_tables(std::move(tables)) {}

CatalogueImporter CatalogueImporter::fromFiles(const ImportFiles& files) {
    QList<ImportTable> tables;
    // File order carries over to the tables, where it decides ties between product tables and
    // which family table is used.
    for (const auto& [name, bytes] : files)
        tables.append(ImportReaders::read(name, bytes));
    return CatalogueImporter(std::move(tables));
}

QList<ImportTable> CatalogueImporter::productTables() const {
    QList<ImportTable> found;
    for (const ImportTable& table : m_tables)
        if (table.kind() == ImportTableKind::products)
            found.append(table);
    return found;
}

std::optional<ImportTable> CatalogueImporter::products() const {
    // The choice is an index into all tables, not into productTables(). One that is out of range
    // or points at another kind of table is ignored in favour of the longest products table.
    if (m_chosen && *m_chosen >= 0 && *m_chosen < m_tables.size() &&
        m_tables.at(*m_chosen).kind() == ImportTableKind::products)
        return m_tables.at(*m_chosen);
    std::optional<ImportTable> best;
    // Only a strictly longer table replaces the best so far, so the first of equal length wins.
    for (const ImportTable& table : m_tables)
        if (table.kind() == ImportTableKind::products && (!best || table.rows().size() > best->rows().size()))
            best = table;
    return best;
}

QStringList CatalogueImporter::priceColumns() const {
    const std::optional<ImportTable> table = products();
    return table ? table->priceColumns() : QStringList();
}

// The first family table wins; further ones are not merged into it.
std::optional<ImportTable> CatalogueImporter::familyTable() const {
    for (const ImportTable& table : m_tables)
        if (table.kind() == ImportTableKind::families)
            return table;
    return std::nullopt;
}

QHash<QString, QString> CatalogueImporter::familyNames() const {
    QHash<QString, QString> names;
    const std::optional<ImportTable> table = familyTable();
    if (!table)
        return names;
    const int codeColumn = table->column(ImportFields::familyCode);
    const int nameColumn = table->column(ImportFields::familyName);
    for (const QStringList& row : table->rows()) {
        const QString code = ImportTable::cell(row, codeColumn);
        const QString name = ImportTable::cell(row, nameColumn);
        // Rows lacking either half are left out, and a code listed twice keeps its last name.
        if (!code.isEmpty() && !name.isEmpty())
            names.insert(code, name);
    }
    return names;
}

// Proposes a column for the "barra" tariff only: the first gross price column, else the first
// price column. The other tariffs stay without a column, which makes the build give them the main
// price.
ImportOptions CatalogueImporter::defaultOptions(const QStringList& tariffIds) const {
    const QStringList columns = priceColumns();
    std::optional<QString> main;
    for (const QString& column : columns)
        if (ImportFields::isGrossPrice(normalizeHeader(column))) {
            main = column;
            break;
        }
    if (!main && !columns.isEmpty())
        main = columns.first();
    ImportOptions options;
    for (const QString& id : tariffIds)
        options.tariffColumns.emplace_back(id, id == u"barra" ? main : std::nullopt);
    return options;
}

namespace {

// One build: the table, the options and the counts that feed the warnings.
class PlanBuilder {
public:
    // Keeps references to all three arguments, so they must outlive the builder.
    PlanBuilder(const ImportTable& table, const ImportOptions& options,
                const QHash<QString, QString>& familyNames)
        : m_table(table), m_options(options), m_familyNames(familyNames) {
        // A second index for cells that write a code differently from the family table, such as 7
        // against 007; family() tries the exact code first.
        for (auto it = familyNames.begin(); it != familyNames.end(); ++it)
            m_normalisedFamilies.insert(familyCodeKey(it.key()), it.value());
        m_codeColumn = table.column(ImportFields::code);
        m_formatColumn = table.column(ImportFields::format);
        m_barcodeColumn = table.column(ImportFields::barcode);
        m_shortColumn = table.column(ImportFields::shortName);
        m_nameColumn = table.column(ImportFields::productName);
        m_familyColumn = table.column(ImportFields::family);
        m_vatColumn = table.column(ImportFields::vat);
        m_costColumn = table.column(ImportFields::cost);
        m_discontinuedColumn = table.column(ImportFields::discontinued);
        m_activeColumn = table.column(ImportFields::active);
    }

    // Expects a header that the table has, which build() checks beforehand. Rows go in file order
    // because repeated codes, repeated names and positions depend on the rows already seen.
    void run(const QString& mainHeader) {
        m_mainColumn = static_cast<int>(m_table.headers().indexOf(mainHeader));
        m_mainHeader = mainHeader;
        for (qsizetype index = 0; index < m_table.rows().size(); ++index)
            row(index);
        // Has to wait for the last row: a refusal there can spoil a code whose earlier rows were
        // read without trouble.
        groupVariants();
    }

    QList<ImportFamilyPlan> families;
    QList<ImportProductPlan> products;
    QList<ImportSkip> skipped;
    int noVat = 0;
    // Counts prices rather than products: a row with two empty tariff columns adds two.
    int fallbacks = 0;
    int thousandLooking = 0;
    int cutNames = 0;
    bool hasFamilyColumn() const { return m_familyColumn >= 0; }

private:
    void skip(qsizetype index, const QString& name, const QString& reason) {
        skipped.append(ImportSkip{m_table.rowNumber(index), name, reason});
        // The index is kept besides the reported row number because groupVariants goes back to the
        // cells for the code.
        m_skippedRows.append(index);
    }

    // Tells whether a column writes decimals with a comma, judged by all its cells, since "1.250"
    // alone does not show whether the dot groups thousands.
    bool usesComma(int column) {
        if (m_table.machineNumbers())
            return false;
        // The answer is remembered per column; otherwise each price with such a dot would scan the
        // whole table again.
        if (const auto known = m_usesComma.constFind(column); known != m_usesComma.constEnd())
            return *known;
        // A comma with one or two digits at the end is the evidence: "2,5" and "1.250,00 €" match,
        // "1,250" does not.
        static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral(R"(.*[0-9],[0-9]{1,2}\s*(?:€|EUR)?\s*)")),
            QRegularExpression::DotMatchesEverythingOption);
        bool found = false;
        for (const QStringList& row : m_table.rows())
            if (pattern.match(ImportTable::cell(row, column)).hasMatch()) {
                found = true;
                break;
            }
        m_usesComma.insert(column, found);
        return found;
    }

    std::optional<qint64> price(const QStringList& row, int column) {
        // Matches whole amounts grouped by dots, such as "1.250" or "12.500 €", but neither
        // "0.250" nor "12.50".
        static const QRegularExpression grouped(QRegularExpression::anchoredPattern(
            QStringLiteral(R"(\s*[1-9][0-9]{0,2}(?:\.[0-9]{3})+\s*(?:€|EUR)?\s*)")));
        QString text = ImportTable::cell(row, column);
        if (!m_table.machineNumbers() && grouped.match(text).hasMatch()) {
            // With "2,50" elsewhere in the column, "1.250" becomes "1250". With no such comma the
            // dot stays, to be read as a decimal point, and the cell is counted for a warning.
            if (usesComma(column))
                text.remove(u'.');
            else
                ++thousandLooking;
        }
        return parseImportCents(text);
    }

    // Reads one row into a product or skips it with the first reason that applies. The order
    // matters: what a row registered before its refusal, such as its code, stays registered for
    // the rows after it.
    void row(qsizetype index) {
        const QStringList& cells = m_table.rows().at(index);
        const auto cell = [&](int column) { return ImportTable::cell(cells, column); };
        const QString shortName = cell(m_shortColumn);
        const QString longName = cell(m_nameColumn);
        // The short name is used when preferred and filled, and also whenever the long one is
        // empty; a preferred but empty short name gives way to the long one.
        const bool useShort = (m_options.preferShortName && !shortName.isEmpty()) || longName.isEmpty();
        QString name = tidyImportName(useShort ? shortName : longName, m_options.titleCaseNames);
        if (name.isEmpty())
            return skip(index, {}, QStringLiteral("Sin nombre"));
        if (m_discontinuedColumn >= 0 && yesPattern().match(cell(m_discontinuedColumn)).hasMatch())
            return skip(index, name, QStringLiteral("Marcado de baja"));
        if (m_activeColumn >= 0) {
            const QString active = cell(m_activeColumn);
            // An empty cell counts as active; only a filled one that is not a yes word removes the
            // row.
            if (!active.isEmpty() && !yesPattern().match(active).hasMatch())
                return skip(index, name, QStringLiteral("No está activo"));
        }
        // Lengths are counted in code points, so the cut cannot split a character that takes two
        // QChars.
        if (codePointCount(name) > 80) {
            name = firstCodePoints(name, 80).trimmed();
            ++cutNames;
        }
        const QString code = cell(m_codeColumn);
        // Refused rather than cut, since two long codes could become equal once shortened.
        if (codePointCount(code) > 30)
            return skip(index, name, QStringLiteral("Código demasiado largo"));
        if (!code.isEmpty()) {
            const bool repeated = m_codes.contains(code);
            m_codes.insert(code);
            // Repeats are refused here only when nothing could tell variants apart. With grouping
            // on or a format column present they go through, and groupVariants decides on them.
            if (repeated && !m_options.groupVariants && m_formatColumn < 0)
                return skip(index, name,
                            QStringLiteral("Código ") + code + QStringLiteral(" repetido en el fichero"));
        }
        const QString format = tidyImportName(cell(m_formatColumn), m_options.titleCaseNames);
        // Variants are gathered by code, so a format on a row without one would have no product to
        // join.
        if (!format.isEmpty() && (code.isEmpty() || codePointCount(format) > 80))
            return skip(
                index, name,
                QStringLiteral("Una variante necesita código de artículo y nombre de hasta 80 caracteres"));
        const std::optional<qint64> main = price(cells, m_mainColumn);
        if (!main) {
            // An empty cell and an unreadable one get different reasons, the second quoting what
            // was written.
            const QString written = cell(m_mainColumn).trimmed();
            return skip(index, name,
                        written.isEmpty()
                            ? QString(QStringLiteral("Sin precio en ") + m_mainHeader)
                            : QString(QStringLiteral("No se puede leer el precio «") + written +
                                      QStringLiteral("» de ") + m_mainHeader +
                                      QStringLiteral(": escríbelo en cifras, por ejemplo 2,50")));
        }
        if (*main < 0)
            return skip(index, name, QStringLiteral("Precio negativo"));
        if (*main == 0 && m_options.skipZeroPrices)
            return skip(index, name, QStringLiteral("Precio 0 (suelen ser ingredientes o extras)"));
        std::optional<int> vat = m_vatColumn >= 0 ? parseImportVat(cell(m_vatColumn)) : std::nullopt;
        // A missing column and an unreadable cell are treated alike: the default rate is used and
        // counted for a warning.
        if (!vat) {
            vat = m_options.defaultVat;
            ++noVat;
        }
        ImportPrices prices;
        bool tooHigh = false;
        // Each tariff starts from the main price. One with no column, or with a header the table
        // lacks, simply keeps it and does not count as a fallback.
        for (const auto& [tariff, header] : m_options.tariffColumns) {
            const int column = header ? static_cast<int>(m_table.headers().indexOf(*header)) : -1;
            qint64 value = *main;
            int from = m_mainColumn;
            if (column >= 0 && column != m_mainColumn) {
                const std::optional<qint64> own = price(cells, column);
                // An empty, unreadable, zero or negative price in a tariff's own column falls back
                // to the main price.
                if (!own || *own < 1)
                    ++fallbacks;
                else {
                    value = *own;
                    from = column;
                }
            }
            // The column the value really came from decides about VAT, so a price taken over from
            // a gross main column gets none added.
            if (m_options.addVat && !ImportFields::isGrossPrice(m_table.keys().at(from)))
                value = ((*vat + 100) * value + 50) / 100;
            // Checked after VAT is added; a single tariff above the limit refuses the whole row.
            tooHigh = tooHigh || value > 10'000'000;
            prices.emplace_back(tariff, value);
        }
        if (tooHigh)
            return skip(index, name, QStringLiteral("Precio demasiado alto"));
        // Without a code the folded name identifies the article. It is registered after the other
        // refusals, so a skipped row does not block a later one of the same name.
        if (code.isEmpty()) {
            const QString folded = searchKey(name);
            if (m_namesWithoutCode.contains(folded))
                return skip(index, name, QStringLiteral("Nombre repetido en el fichero"));
            m_namesWithoutCode.insert(folded);
        }
        // Comes after the last possible refusal, so a skipped row neither adds a family nor uses
        // up a position.
        const QString familyKey = family(cell(m_familyColumn));
        // Positions run per family in steps of ten: the first product gets 10, the second 20.
        const int position = (m_positions[familyKey] += 10);
        std::optional<qint64> cost;
        if (m_costColumn >= 0)
            if (const std::optional<qint64> value = price(cells, m_costColumn);
                value && *value >= 1 && *value <= 10'000'000)
                cost = value;
        QString barcode = cell(m_barcodeColumn);
        // An overlong barcode is dropped whole, as a shortened one would be a different code.
        if (codePointCount(barcode) > 40)
            barcode.clear();
        ImportProductPlan product;
        product.line = m_table.rowNumber(index);
        product.name = name;
        product.code = code;
        product.barcode = barcode;
        product.family = familyKey;
        product.vat = *vat;
        product.position = position;
        product.prices = prices;
        product.cost = cost;
        if (!format.isEmpty())
            product.formats.append(ImportFormatPlan{product.line, format, prices});
        products.append(product);
        m_productRows.append(index);
    }

    // Finds the family's name and returns its key, adding the family on first use. The exact code
    // is tried before the normalised one; an unknown code of digits only, such as 7, becomes
    // "Familia 7", and other text serves as the name itself.
    QString family(const QString& cell) {
        QString name;
        if (cell.isEmpty())
            name = QStringLiteral("Varios");
        else if (const auto named = m_familyNames.constFind(cell); named != m_familyNames.constEnd())
            name = *named;
        else if (const auto normalised = m_normalisedFamilies.constFind(familyCodeKey(cell));
                 normalised != m_normalisedFamilies.constEnd())
            name = *normalised;
        else if (asciiDigits(cell))
            name = QStringLiteral("Familia ") + cell;
        else
            name = cell;
        name = firstCodePoints(tidyImportName(name, m_options.titleCaseNames), 60);
        const QString key = searchKey(name);
        // Spellings with the same search key share one family, which keeps the name it was first
        // given.
        if (!m_familyKeys.contains(key)) {
            m_familyKeys.insert(key);
            families.append(ImportFamilyPlan{key, name, guessDestination(name), std::nullopt, false});
        }
        return key;
    }

    // Why a group of rows sharing a code cannot become one product, or empty when it can; on
    // success the group's name and variants are set.
    QString groupReason(const QList<ImportProductPlan>& group, bool bad, QString& name,
                        QList<ImportFormatPlan>& variants) const {
        const ImportProductPlan& first = group.first();
        // One skipped row is enough to refuse the others, since the product would otherwise arrive
        // with a variant missing.
        if (bad)
            return QStringLiteral(
                "Hay otra fila inválida con este código; no se importa el artículo incompleto");
        // These belong to the product as a whole; only the prices may differ between its variants.
        for (const ImportProductPlan& product : group)
            if (product.vat != first.vat || product.family != first.family ||
                product.barcode != first.barcode || product.cost != first.cost)
                return QStringLiteral(
                    "Las variantes no tienen la misma familia, IVA, código de barras o coste");
        name = first.name;
        // A single filled format settles the method for the group, and then all its rows need one
        // and the same article name.
        if (std::any_of(group.begin(), group.end(),
                        [](const ImportProductPlan& p) { return !p.formats.isEmpty(); })) {
            const QString folded = searchKey(first.name);
            for (const ImportProductPlan& product : group) {
                if (product.formats.size() != 1 || searchKey(product.name) != folded)
                    return QStringLiteral(
                        "Usa el mismo nombre de artículo y rellena FORMATO en todas sus filas");
                variants.append(product.formats.first());
            }
        } else if (m_options.groupVariants) {
            // Splits names at the first word that differs: "Agua 50 cl" and "Agua 1 l" share one
            // word, giving the product "Agua" with variants "50 cl" and "1 l".
            QList<QStringList> words;
            qsizetype shortest = std::numeric_limits<qsizetype>::max();
            for (const ImportProductPlan& product : group) {
                words.append(product.name.split(u' '));
                shortest = std::min(shortest, words.last().size());
            }
            qsizetype shared = 0;
            while (shared < shortest && std::all_of(words.begin(), words.end(), [&](const QStringList& w) {
                       return searchKey(w.at(shared)) == searchKey(words.first().at(shared));
                   }))
                ++shared;
            // No shared word leaves the product nameless. If the shortest name is shared in full,
            // as with "Agua" and "Agua 1 l", one variant would have no name.
            if (shared == 0 || shared == shortest)
                return QStringLiteral(
                    "No se distingue el artículo de sus variantes; añade una columna FORMATO");
            name = words.first().mid(0, shared).join(u' ');
            for (qsizetype i = 0; i < group.size(); ++i)
                variants.append(ImportFormatPlan{group.at(i).line, words.at(i).mid(shared).join(u' '),
                                                 group.at(i).prices});
        } else {
            // Reached when a format column exists but is empty on all these rows while grouping is
            // off.
            return QStringLiteral(
                "Código repetido sin FORMATO; activa la agrupación o rellena la columna FORMATO");
        }
        QSet<QString> seen;
        // Within one product, variant names must be filled and differ by search key.
        for (const ImportFormatPlan& variant : variants) {
            const QString folded = searchKey(variant.name);
            if (variant.name.isEmpty() || seen.contains(folded) || variants.size() > 100)
                return QStringLiteral("Variantes repetidas o más de 100 variantes en un artículo");
            seen.insert(folded);
        }
        return {};
    }

    void groupVariants() {
        // In this mode row() has already refused repeated codes, so no two products share one.
        if (!m_options.groupVariants && m_formatColumn < 0)
            return;
        // Codes of rows refused in the first pass. Empty ones stay out, or any skipped row without
        // a code would spoil all products without one.
        QSet<QString> badCodes;
        for (const qsizetype index : m_skippedRows)
            if (const QString code = ImportTable::cell(m_table.rows().at(index), m_codeColumn);
                !code.isEmpty())
                badCodes.insert(code);
        QList<QList<ImportProductPlan>> groups;
        QHash<QString, qsizetype> groupOfCode;
        // Groups keep the order in which their codes first appear; a product without a code always
        // forms a group of its own.
        for (const ImportProductPlan& product : std::as_const(products)) {
            if (!product.code.isEmpty()) {
                if (const auto known = groupOfCode.constFind(product.code); known != groupOfCode.constEnd()) {
                    groups[*known].append(product);
                    continue;
                }
                groupOfCode.insert(product.code, groups.size());
            }
            groups.append({product});
        }
        QList<ImportProductPlan> grouped;
        for (const QList<ImportProductPlan>& group : std::as_const(groups)) {
            const ImportProductPlan& first = group.first();
            const bool bad = badCodes.contains(first.code);
            // A lone row with a format still goes on, to become a product with one variant.
            if (group.size() == 1 && first.formats.isEmpty() && !bad) {
                grouped.append(first);
                continue;
            }
            QString name;
            QList<ImportFormatPlan> variants;
            const QString reason = groupReason(group, bad, name, variants);
            if (reason.isEmpty()) {
                // Line, position and base prices come from the first row; the prices of the other
                // rows live on in their variants.
                ImportProductPlan product = first;
                product.name = name;
                product.formats = variants;
                grouped.append(product);
                continue;
            }
            // The group falls as a whole, yet each row is listed with its own line. These entries
            // follow those of the first pass, so the list is not sorted by line.
            for (const ImportProductPlan& product : group)
                skipped.append(
                    ImportSkip{product.line, product.name,
                               QStringLiteral("Código ") + product.code + QStringLiteral(": ") + reason});
        }
        products = grouped;
    }

    const ImportTable& m_table;
    const ImportOptions& m_options;
    const QHash<QString, QString>& m_familyNames;
    QHash<QString, QString> m_normalisedFamilies;
    int m_codeColumn = -1;
    int m_formatColumn = -1;
    int m_barcodeColumn = -1;
    int m_shortColumn = -1;
    int m_nameColumn = -1;
    int m_familyColumn = -1;
    int m_vatColumn = -1;
    int m_costColumn = -1;
    int m_discontinuedColumn = -1;
    int m_activeColumn = -1;
    int m_mainColumn = -1;
    QString m_mainHeader;
    QHash<int, bool> m_usesComma;
    QSet<QString> m_codes;
    QSet<QString> m_namesWithoutCode;
    QSet<QString> m_familyKeys;
    // The last position given out in each family, by family key.
    QHash<QString, int> m_positions;
    // Indexes into the table's rows, not the row numbers shown to the user.
    QList<qsizetype> m_skippedRows;
    QList<qsizetype> m_productRows;
};

} // namespace

// Throws when there is no products table or the "barra" tariff has no column of that table;
// problems in single rows end up in the skipped list or the warnings instead.
ImportBuild CatalogueImporter::build(const ImportOptions& options, const QString& source) const {
    const std::optional<ImportTable> table = products();
    if (!table)
        throw PosException(
            QStringLiteral("No se encuentra la tabla de artículos. Necesita al menos una columna de "
                           "nombre (DESCRI, NOMBRE…) y otra de precio o familia."));
    std::optional<QString> mainHeader;
    for (const auto& [tariff, header] : options.tariffColumns)
        if (tariff == u"barra")
            mainHeader = header;
    if (!mainHeader || !table->headers().contains(*mainHeader))
        throw PosException(QStringLiteral("Elige la columna del precio principal."));
    const std::optional<ImportTable> families = familyTable();
    const QHash<QString, QString> names = familyNames();
    PlanBuilder builder(*table, options, names);
    builder.run(*mainHeader);

    ImportBuild result;
    result.plan.families = builder.families;
    result.plan.products = builder.products;
    result.plan.update = options.updateExisting;
    result.plan.source = source;
    result.skipped = builder.skipped;
    if (families)
        result.familyTableName = families->name();
    QStringList& warnings = result.warnings;
    int withVariants = 0;
    qsizetype variants = 0;
    // Counted on the grouped list, so these are finished products and not rows of the file.
    for (const ImportProductPlan& product : std::as_const(result.plan.products))
        if (!product.formats.isEmpty()) {
            ++withVariants;
            variants += product.formats.size();
        }
    if (withVariants > 0)
        warnings.append(
            QString::number(withVariants) + QStringLiteral(" artículos con ") + QString::number(variants) +
            QStringLiteral(" variantes. Cada variante tiene precio completo, no suplemento. Revisa "
                           "todas las tarifas."));
    // The same name under several codes becomes as many buttons that read alike.
    QMap<QString, QList<const ImportProductPlan*>> byName;
    // The map points into the plan's own list, which must not change while the map is in use.
    for (const ImportProductPlan& product : std::as_const(result.plan.products))
        byName[searchKey(product.name)].append(&product);
    for (const QList<const ImportProductPlan*>& alike : std::as_const(byName)) {
        if (alike.size() < 2)
            continue;
        QStringList codes;
        // A product without a code is named by its row, so that it can still be found in the file.
        for (const ImportProductPlan* product : alike)
            codes.append(product->code.isEmpty() ? QStringLiteral("fila ") + QString::number(product->line)
                                                 : product->code);
        warnings.append(QStringLiteral("«") + alike.first()->name + QStringLiteral("» aparece con ") +
                        QString::number(alike.size()) + QStringLiteral(" códigos (") +
                        codes.join(QStringLiteral(", ")) + QStringLiteral("): serán ") +
                        QString::number(alike.size()) +
                        QStringLiteral(" botones con el mismo nombre. Si es el mismo artículo, deja un solo "
                                       "código en el fichero; si no, cambia uno de los nombres."));
    }
    if (table->deleted() > 0)
        warnings.append(QString::number(table->deleted()) +
                        QStringLiteral(" registros borrados en el fichero original no se importan."));
    if (builder.noVat > 0)
        warnings.append(QString::number(builder.noVat) +
                        QStringLiteral(" artículos sin IVA reconocible: se les pone el ") +
                        QString::number(options.defaultVat) + QStringLiteral(" %."));
    if (builder.fallbacks > 0)
        warnings.append(
            QString::number(builder.fallbacks) +
            QStringLiteral(" precios vacíos o a 0 en otras tarifas: se usa el precio principal."));
    if (builder.thousandLooking > 0)
        warnings.append(
            QString::number(builder.thousandLooking) +
            QStringLiteral(" precios como «1.250» se han leído con punto decimal (1,25 €). Si eran miles, "
                           "revisa la columna en la vista previa."));
    if (builder.cutNames > 0)
        warnings.append(QString::number(builder.cutNames) +
                        QStringLiteral(" nombres recortados a 80 caracteres."));
    // Family codes could not be turned into names here, so the user learns why the column's raw
    // values appear.
    if (!families && builder.hasFamilyColumn())
        warnings.append(QStringLiteral(
            "No se ha añadido la tabla de familias: se usa el valor de la columna FAMILIA como nombre."));
    if (options.addVat)
        warnings.append(QStringLiteral("Se suma el IVA solo a las columnas sin impuestos incluidos."));
    if (std::any_of(options.tariffColumns.begin(), options.tariffColumns.end(), [](const auto& entry) {
            return entry.second && ImportFields::isGrossPrice(normalizeHeader(*entry.second));
        }))
        warnings.append(QStringLiteral("Las columnas CI ya llevan IVA: no se les suma de nuevo."));
    return result;
}

namespace {

using ReadOutcome = std::variant<std::exception_ptr, CatalogueImporter>;

// Runs on the worker thread. The first file that fails ends the reading, and its exception is
// returned as a value instead of leaving the thread.
ReadOutcome readFiles(const QStringList& paths) {
    try {
        ImportFiles files;
        for (const QString& path : paths) {
            QFile file(path);
            const QString name = QFileInfo(path).fileName();
            if (!file.open(QIODevice::ReadOnly))
                throw PosException(QStringLiteral("No se pudo leer el fichero «") + name +
                                   QStringLiteral("»."));
            // Checked before reading, so that an oversized file is not loaded first.
            if (file.size() > ImportReaders::kMaxFileBytes)
                throw PosException(QStringLiteral("El fichero supera el límite de 30 MB."));
            // One byte past the limit lets the readers refuse a file that grew after the check.
            files.append({name, file.read(ImportReaders::kMaxFileBytes + 1)});
        }
        return CatalogueImporter::fromFiles(files);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

// Takes the paths by value and copies them into the job, so neither the coroutine nor the thread
// depends on the caller's list.
QCoro::Task<CatalogueImporter> readImportFiles(QStringList paths) {
    QFuture<ReadOutcome> job = QtConcurrent::run([paths] { return readFiles(paths); });
    ReadOutcome outcome = co_await job;
    // Raised again on the awaiting side with its original type, so callers can catch a
    // PosException as usual.
    if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    CatalogueImporter importer = std::get<CatalogueImporter>(std::move(outcome));
    co_return importer;
}

} // namespace norvan
