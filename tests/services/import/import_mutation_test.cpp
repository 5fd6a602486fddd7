// Damaged and hostile files: the readers, given seeds mutated with a fixed seed, either give
// tables within the limits or refuse; nothing else (no other exception, crash or runaway memory).
#include "services/import/import_readers.h"

#include "domain/pos_exception.h"
#include "services/import/import_read_error.h"
#include "support/import_files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace norvan;

namespace {

struct Seed {
    QString name;
    QByteArray bytes;
};

// One seed or more for each format, so that mutations start from files whose structure reaches
// deep into the readers: text in Windows bytes, UTF-16 text with a byte order mark, a dBase table
// and two workbooks.
QList<Seed> seeds() {
    const QStringList header{QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"), QStringLiteral("PVP"),
                             QStringLiteral("FAMILIA")};
    const QList<QStringList> rows{
        header,
        {QStringLiteral("1"), QStringLiteral("Caña"), QStringLiteral("1.8"), QStringLiteral("B")},
        {QStringLiteral("2"), QStringLiteral("Café"), QStringLiteral("1.2"), QStringLiteral("B")}};
    test::DbfSpec dbase;
    // The mix of types reaches the binary decoders (B, I), the variable-length one (V) and the
    // null-flags column as well as plain text and numbers.
    dbase.fields = {{"CODIGO", 'C', 4}, {"DESCRI", 'C', 12}, {"PVP", 'N', 6},       {"PVP2", 'B', 8},
                    {"IVA", 'I', 4},    {"NOTA", 'V', 6},    {"_NullFlags", '0', 1}};
    dbase.records = {test::dbfRecord(dbase, {"1",
                                             "Ca\xa4"
                                             "a",
                                             "1.80", QByteArray(8, '\0'), "\x0A\0\0\0", "ab\0\0\0\x02"}),
                     test::dbfRecord(dbase, {"2", "Caf\x82", "1.20"})};
    // A deleted record: the flag in the first byte becomes "*" and the rest is the second record
    // unchanged.
    dbase.records.append("*" + dbase.records.at(1).mid(1));
    dbase.languageDriver = 0x02;
    // The last workbook is written by hand for what the simple one may lack: a gap at column B, an
    // inline string, a boolean cell and a shared string split into runs, "PV" and "P".
    return {
        {QStringLiteral("carta.csv"), "Listado\r\nCODIGO;DESCRIPCION;PVP;FAMILIA\r\n1;\"Ca\xf1"
                                      "a \"\"doble\"\"\";1,80;B\r\n"
                                      "2;Caf\xe9;1,20;B\r\n"},
        {QStringLiteral("carta.txt"), QByteArray("\xFF\xFE"
                                                 "N\0O\0M\0B\0R\0E\0\t\0P\0V\0P\0\n\0a\0\t\0"
                                                 "1\0",
                                                 30)},
        {QStringLiteral("ARTICULO.DBF"), test::dbfFile(dbase)},
        {QStringLiteral("carta.xlsx"), test::simpleWorkbook(rows)},
        {QStringLiteral("libro.xlsx"),
         test::workbookFile(
             {{QStringLiteral("Hoja &amp; 1"),
               R"(<worksheet><sheetData><row><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
               R"(<row><c r="A2" t="inlineStr"><is><t>Ca&#241;a</t></is></c><c r="C2"><v>1.8</v></c>)"
               R"(<c r="D2" t="b"><v>1</v></c></row></sheetData></worksheet>)"}},
             "<sst><si><t>NOMBRE</t></si><si><r><t>PV</t></r><r><t>P</t></r></si></sst>")},
    };
}

// Applies one of four kinds of damage to a copy of the seed. The generator comes by reference, so
// its state moves on from call to call and the rounds differ, yet the whole run repeats.
QByteArray mutated(const QByteArray& seed, std::mt19937& random) {
    QByteArray bytes = seed;
    // Gives an index from 0 to size - 1. Size 0 counts as 1 to avoid a division by zero and still
    // gives 0, so callers that index must rule out empty bytes first.
    const auto pick = [&](qsizetype size) {
        return qsizetype(random() % quint32(std::max<qsizetype>(size, 1)));
    };
    switch (random() % 4) {
    case 0: // bit flips
        for (int i = 1 + int(random() % 8); i > 0 && !bytes.isEmpty(); --i)
            bytes[pick(bytes.size())] ^= char(1u << (random() % 8));
        break;
    case 1: // truncation
        // The new length is below the old one, so a file with content loses at least its last
        // byte.
        bytes.truncate(pick(bytes.size()));
        break;
    case 2: { // a header field overwritten with an extreme or random value
        static const quint32 extremes[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
        // ZIP records start with "PK". Searching back from a random position reaches different
        // records, local or central; with no match, or on half of the draws, the damage goes to
        // the start of the file, where a DBF has its header.
        const qsizetype zipHeader = bytes.lastIndexOf("PK", pick(bytes.size()));
        const qsizetype at = (zipHeader >= 0 && random() % 2 ? zipHeader : 0) + pick(48);
        const quint32 value = random() % 2 ? extremes[random() % 8] : quint32(random());
        // Low byte first, as ZIP and DBF headers store numbers, and cut off at the end of the
        // data.
        for (int i = 0; i < (random() % 2 ? 2 : 4) && at + i < bytes.size(); ++i)
            bytes[at + i] = char(value >> (8 * i));
        break;
    }
    default: // a slice repeated or removed
        if (!bytes.isEmpty()) {
            const qsizetype at = pick(bytes.size());
            // The slice has 0 to 63 bytes, so up to 50 repeats add at most 3150 bytes and the
            // mutated input itself stays small.
            const qsizetype length = pick(std::min<qsizetype>(bytes.size() - at, 64));
            if (random() % 2)
                bytes.insert(at, bytes.mid(at, length).repeated(1 + int(random() % 50)));
            else
                bytes.remove(at, length);
        }
    }
    return bytes;
}

// An empty row counts as one cell, because a huge number of empty rows would take memory too. The
// cell limit is for the tables of one file together, not for each table.
void expectWithinLimits(const QList<ImportTable>& tables) {
    qsizetype cells = 0;
    for (const ImportTable& table : tables) {
        for (const QStringList& row : table.rows())
            cells += std::max<qsizetype>(1, row.size());
        EXPECT_LE(table.headers().size(), 16384);
    }
    EXPECT_LE(cells, ImportReaders::kMaxTableCells);
}

} // namespace

TEST(ImportMutation, MutatedFilesGiveTablesOrRefusals) {
    std::mt19937 random(20261214);
    const QList<Seed> all = seeds();
    int tables = 0;
    int refusals = 0;
    // The five seeds take turns, which gives each of them 8000 mutations.
    for (int round = 0; round < 40000; ++round) {
        const Seed& seed = all.at(round % all.size());
        const QByteArray bytes = mutated(seed.bytes, random);
        // Only these two exception types count as a refusal. Another one leaves the test body and
        // fails it, and a crash ends the run. The seed's name is passed undamaged.
        try {
            const QList<ImportTable> read = ImportReaders::read(seed.name, bytes);
            expectWithinLimits(read);
            ++tables;
        } catch (const PosException&) {
            ++refusals;
        } catch (const ImportReadError&) {
            ++refusals;
        }
    }
    // Both outcomes occur, so the mutations neither break every file nor leave them all intact.
    EXPECT_GT(tables, 100);
    EXPECT_GT(refusals, 100);
}

// The seeds of the fuzzing corpus, written when NORVAN_FUZZ_CORPUS names a folder (scripts/fuzz).
TEST(ImportMutation, WritesTheFuzzCorpusWhenAsked) {
    // An unset variable and an empty one both read as empty, so a normal run writes nothing.
    const QString folder = qEnvironmentVariable("NORVAN_FUZZ_CORPUS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NORVAN_FUZZ_CORPUS is not set";
    int index = 0;
    for (const Seed& seed : seeds()) {
        // The suffix picks the folder, with case mattering; the .csv and .txt seeds both fall
        // through to "text".
        const QString harness = seed.name.endsWith(u".xlsx")  ? QStringLiteral("xlsx")
                                : seed.name.endsWith(u".DBF") ? QStringLiteral("dbf")
                                                              : QStringLiteral("text");
        ASSERT_TRUE(QDir().mkpath(folder + u'/' + harness));
        // The index runs on across the folders (text gets 1 and 2, dbf 3, xlsx 4 and 5), so
        // running again overwrites the same files.
        QFile file(folder + u'/' + harness + QStringLiteral("/seed") + QString::number(++index));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(seed.bytes);
    }
}
