// Files written by other programs (fuzz/corpus/write-samples says which) read as they were written.
#include "services/import/import_readers.h"

#include "support/import_files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace norvan;
using norvan::test::list;

namespace {

// NORVAN_IMPORT_SAMPLES must be defined by the build as a string literal with the samples folder.
// ASSERT macros do not compile in a function that returns a value, so a file that cannot be opened
// is recorded as a failure and its empty content still goes to the reader.
QByteArray sample(const QString& name) {
    QFile file(QDir(QStringLiteral(NORVAN_IMPORT_SAMPLES)).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace

TEST(ImportSamples, DbaseTablesOfEveryCodePageReadAsWritten) {
    // One list serves all five files, so the accented letters must come out the same from each of
    // them.
    const QList<QStringList> rows = {list({"Café con leche", "1.50"}), list({"Año nuevo", "2.25"}),
                                     list({"Pequeño", "0.90"}), list({"Caña", "1.80"})};
    for (const char* name : {"cp850-international.dbf", "cp850-spanish.dbf", "cp437-spanish.dbf",
                             "cp1252-windows.dbf", "cp850-no-driver.dbf"}) {
        const QList<ImportTable> tables = ImportReaders::read(
            QString::fromLatin1(name), sample(QStringLiteral("dbf/") + QLatin1String(name)));
        // Stops the test here, because at(0) below needs a table to exist.
        ASSERT_EQ(tables.size(), 1) << name;
        EXPECT_EQ(tables.at(0).headers(), list({"NOMBRE", "PVP"})) << name;
        EXPECT_EQ(tables.at(0).rows(), rows) << name;
        // The one deleted record of each file is counted here and is missing from the four rows
        // above.
        EXPECT_EQ(tables.at(0).deleted(), 1) << name;
    }
    // Numbers and dates keep their written form, such as 1.5000 with its four decimals and
    // 20260320 as eight digits. The logical column turns into S or an empty cell.
    const ImportTable types =
        ImportReaders::dbf(QStringLiteral("vfp-types.dbf"), sample(QStringLiteral("dbf/vfp-types.dbf")));
    EXPECT_EQ(types.headers(), list({"NOMBRE", "ACTIVO", "ALTA", "UNIDADES", "PVP", "PESO"}));
    EXPECT_EQ(types.rows(),
              QList<QStringList>({list({"Café con leche", "S", "20260320", "12", "1.5000", "0.25"}),
                                  list({"Caña", "", "20251231", "-3", "1234.5678", "3.0"})}));
}

TEST(ImportSamples, WorkbooksReadAsWrittenWithTheirEscapedControlCharacters) {
    // The literal is split after \x01 because the e of "especial" is a hexadecimal digit and would
    // be taken into the escape. Vino_x000D_ is the decoded text, not an escape left over. The last
    // row has two cells under four headers, since rows are not padded.
    const QList<QStringList> rows = {list({"Bocadillo\r de jamón", "4.5", "10", "S"}),
                                     list({"Caña\tdoble", "1.8", "10", ""}),
                                     list({"Vino_x000D_ tinto", "2.2", "21", "S"}),
                                     list({"Tapa \x01"
                                           "especial",
                                           "3", "10", "S"}),
                                     list({"Café solo", "1.2"})};
    for (const char* name : {"shared-strings.xlsx", "inline-strings.xlsx"}) {
        const QList<ImportTable> tables = ImportReaders::read(
            QString::fromLatin1(name), sample(QStringLiteral("xlsx/") + QLatin1String(name)));
        ASSERT_EQ(tables.size(), 1) << name;
        EXPECT_EQ(tables.at(0).name(), QString::fromLatin1(name) + QString::fromUtf8(" · Carta"));
        EXPECT_EQ(tables.at(0).headers(), list({"NOMBRE", "PVP", "IVA", "ACTIVO"})) << name;
        EXPECT_EQ(tables.at(0).rows(), rows) << name;
    }
}
