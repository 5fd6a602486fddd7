/*
 * Checks that unzip returns the XML parts of an Excel archive and refuses archives that are
 * damaged, too large or packed with another method. Most cases start from a readable zip made in
 * memory and overwrite a field of its directory or end record, so the refusal can be traced to
 * that one change.
 */
#include "services/import/excel_archive.h"

#include "services/import/import_read_error.h"
#include "support/import_files.h"
#include "support/refusal.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace norvan;
using norvan::test::centralEntry;
using norvan::test::putU16;
using norvan::test::putU32;
using norvan::test::refusalOf;

namespace {

const QString kSheet = QStringLiteral("xl/worksheets/sheet1.xml");

QByteArray archive(const QByteArray& sheet = "<worksheet/>", bool deflate = true) {
    return norvan::test::zipFile({{QStringLiteral("xl/workbook.xml"), "<workbook/>"}, {kSheet, sheet}},
                                 deflate);
}

// The same archive with a 32-bit field of the sheet's central entry overwritten.
QByteArray withSheetField(QByteArray zip, qsizetype field, quint32 value) {
    // The field is a byte offset within the central entry: 10 is the method, 20 the compressed
    // size, 24 the uncompressed size and 42 the position of the local header. The method has only
    // 16 bits, so writing it here also clears the time field behind it.
    putU32(zip, centralEntry(zip, kSheet) + field, value);
    return zip;
}

QString unzipRefusal(const QByteArray& zip) {
    return refusalOf([&] { ExcelArchive::unzip(zip); });
}

} // namespace

TEST(ExcelArchive, ReadsOnlyTheXmlParts) {
    // A picture far above every limit is passed over without being inflated or counted.
    const QByteArray picture(50 * 1024 * 1024, '\0');
    const QByteArray sheet = QByteArray("<worksheet>") + QByteArray(100000, ' ') + "</worksheet>";
    // Only the deflated run carries the large picture, which packs down to very little; stored, it
    // would make the archive itself 50 MiB.
    for (const bool deflate : {true, false}) {
        const QHash<QString, QByteArray> entries = ExcelArchive::unzip(norvan::test::zipFile(
            {{QStringLiteral("xl/media/image1.png"), deflate ? picture : QByteArray("png")},
             {QStringLiteral("_rels/.rels"), "<Relationships/>"},
             {kSheet, sheet},
             {QStringLiteral("xl/workbook.XML"), "<workbook/>"}},
            deflate));
        // Two of the four parts remain: the picture is left out, and so is workbook.XML, because
        // the ending is compared with its case.
        EXPECT_EQ(entries.keys().size(), 2);
        EXPECT_EQ(entries.value(kSheet), sheet);
        EXPECT_EQ(entries.value(QStringLiteral("_rels/.rels")), QByteArray("<Relationships/>"));
    }
}

TEST(ExcelArchive, StructuralFaultsAreDamage) {
    const QByteArray zip = archive();
    const qsizetype end = norvan::test::endRecord(zip);
    const qsizetype sheet = centralEntry(zip, kSheet);
    QByteArray outsideDirectory = zip;
    // Moves the directory to 20 bytes before the end of the file, where not even one central entry
    // of 46 bytes fits.
    putU32(outsideDirectory, end + 16, quint32(zip.size() - 20));
    QByteArray farDirectory = zip;
    // An offset this close to the 32-bit maximum would wrap round if sizes were added to it in 32
    // bits.
    putU32(farDirectory, end + 16, 0xFFFFFFF0u);
    QByteArray longName = zip;
    // The name would run far past the end of the file.
    putU16(longName, sheet + 28, 0xFFFF);
    QByteArray badLocal = zip;
    // Spoils the third byte of the local header's signature, found through the offset in the
    // central entry.
    badLocal[qFromLittleEndian<quint32>(zip.constData() + sheet + 42) + 2] = 9;
    const QByteArray stored = archive("<worksheet/>", false);

    const QByteArray cases[] = {
        QByteArray("PK\x03\x04 not really an archive"),
        zip.left(end),
        outsideDirectory,
        farDirectory,
        longName,
        badLocal,
        withSheetField(zip, 42, 0xFFFFFFF0u),
        withSheetField(zip, 20, 0x7FFFFFFF),
        // Declares 1 MB, inflates to 12 bytes.
        withSheetField(zip, 24, 1000000),
        // Stored, with a compressed size that differs from the declared one.
        withSheetField(stored, 20, 5),
    };
    for (const QByteArray& damaged : cases)
        EXPECT_EQ(unzipRefusal(damaged), QString::fromUtf8("Fichero comprimido dañado."));
}

TEST(ExcelArchive, LimitsAreCheckedBeforeAndWhileInflating) {
    const QString tooLarge = QStringLiteral("Excel descomprimido demasiado grande. Divide la carta.");
    QByteArray manyEntries = archive();
    // The archive holds two parts, so it is the declared number that is refused.
    putU16(manyEntries, norvan::test::endRecord(manyEntries) + 10, 1025);
    EXPECT_EQ(unzipRefusal(manyEntries), QStringLiteral("Excel contiene demasiados ficheros."));
    // The limit for one part is 16 MiB, 16777216 bytes; the tiny sheet is refused for its declared
    // size alone.
    EXPECT_EQ(unzipRefusal(withSheetField(archive(), 24, 17000000)), tooLarge);
    EXPECT_EQ(unzipRefusal(withSheetField(archive(), 10, 12)),
              QString::fromUtf8("Compresión de Excel no compatible."));

    // Declares 1 MB but inflates past 16 MiB: the sink stops it.
    const QByteArray bomb = archive(QByteArray(17 * 1024 * 1024, ' '));
    EXPECT_EQ(unzipRefusal(withSheetField(bomb, 24, 1000000)), tooLarge);
    // Declares 1 MB and inflates to 2 MB: the sizes differ.
    EXPECT_EQ(unzipRefusal(withSheetField(archive(QByteArray(2000000, ' ')), 24, 1000000)),
              QString::fromUtf8("Fichero comprimido dañado."));

    // Three parts of 15 MB each pass one by one but not together.
    const QByteArray part(15000000, ' ');
    const QByteArray three = norvan::test::zipFile(
        {{QStringLiteral("a.xml"), part}, {QStringLiteral("b.xml"), part}, {QStringLiteral("c.xml"), part}});
    EXPECT_EQ(unzipRefusal(three), tooLarge);
}

TEST(ExcelArchive, CorruptDeflateDataIsAnOrdinaryError) {
    QByteArray zip = archive(QByteArray(12, '\xFF'), false);
    // Stored bytes relabelled as deflated (8). The first block would have the reserved type 3,
    // which no inflater can read.
    putU16(zip, centralEntry(zip, kSheet) + 10, 8);
    EXPECT_THROW(ExcelArchive::unzip(zip), ImportReadError);
}
