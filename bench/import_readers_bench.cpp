// Reading a catalogue export: a 12-column price list as Windows-1252 CSV and as XLSX, beside the
// floor of decoding and splitting the same bytes (CSV) or inflating the same parts (XLSX), at 5,000
// and 20,000 rows; and hostile files of the same size (unclosed rows, repeated headers). Each run
// checks what the reader gave.
#include "domain/pos_exception.h"
#include "services/import/import_readers.h"
#include "support/import_files.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

const QStringList kHeader{QStringLiteral("CODIGO"),  QStringLiteral("DESCRIPCION"), QStringLiteral("FAMILIA"),
                          QStringLiteral("PVP"),     QStringLiteral("TARIFA2"),     QStringLiteral("TARIFA3"),
                          QStringLiteral("IVA"),     QStringLiteral("COSTE"),       QStringLiteral("EAN"),
                          QStringLiteral("FORMATO"), QStringLiteral("BAJA"),        QStringLiteral("NOTA")};

// The header and count - 1 products: a sheet of 20,000 rows is the most a workbook may hold.
QList<QStringList> priceRows(int count) {
    QList<QStringList> rows{kHeader};
    for (int i = 1; i < count; ++i) {
        const QString n = QString::number(i);
        rows.append({n, QStringLiteral("Caña de cerveza ") + n, QStringLiteral("Bebidas"),
                     QStringLiteral("1,80"), QStringLiteral("2,00"), QStringLiteral("2,20"),
                     QStringLiteral("10"), QStringLiteral("0,65"),
                     QStringLiteral("84100000") + n.rightJustified(5, u'0'), QStringLiteral("Caña"),
                     QStringLiteral("N"), QStringLiteral("Año 2026, sin alérgenos")});
    }
    return rows;
}

QByteArray csv1252(int count) {
    QByteArray bytes;
    for (const QStringList& row : priceRows(count))
        bytes += row.join(u';').toLatin1() + "\r\n";
    return bytes;
}

// The well-formed file's size, filled with one header row of equal names and a product row.
QByteArray repeatedHeaders(qsizetype size) {
    QByteArray bytes = "NOMBRE";
    while (bytes.size() < size - 20)
        bytes += ";PVP";
    return bytes + "\r\nCa\xf1"
                   "a;1,80\r\n";
}

QList<QByteArray> rawDeflated(const QList<QByteArray>& parts) {
    QList<QByteArray> out;
    for (const QByteArray& part : parts) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray packed(qsizetype(deflateBound(&z, uLong(part.size()))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.constData()));
        z.avail_in = uInt(part.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.truncate(qsizetype(z.total_out));
        deflateEnd(&z);
        out.append(packed);
    }
    return out;
}

// Reads the file over and over and checks each outcome: one table of `dataRows` rows, or a
// refusal when `dataRows` is negative.
void read(benchmark::State& state, const QString& name, const QByteArray& bytes, qsizetype dataRows) {
    for (auto _ : state) {
        qsizetype read = -1;
        try {
            const QList<norvan::ImportTable> tables = norvan::ImportReaders::read(name, bytes);
            read = tables.size() == 1 ? tables.at(0).rows().size() : -2;
        } catch (const norvan::PosException&) {
        }
        if (read != dataRows)
            state.SkipWithError("the reader did not give the expected table");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_CsvRead(benchmark::State& state) {
    read(state, QStringLiteral("carta.csv"), csv1252(int(state.range(0))), state.range(0) - 1);
}

void BM_CsvDecodeAndSplitFloor(benchmark::State& state) {
    const QByteArray bytes = csv1252(int(state.range(0)));
    for (auto _ : state) {
        const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
        if (lines.size() != state.range(0) + 1)
            state.SkipWithError("the split did not give every line");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CsvRepeatedHeaders(benchmark::State& state) {
    read(state, QStringLiteral("carta.csv"), repeatedHeaders(csv1252(int(state.range(0))).size()), 1);
}

void BM_XlsxRead(benchmark::State& state) {
    read(state, QStringLiteral("carta.xlsx"), norvan::test::simpleWorkbook(priceRows(int(state.range(0)))),
         state.range(0) - 1);
}

void BM_XlsxInflateFloor(benchmark::State& state) {
    const QByteArray sheet = norvan::test::sheetXml(priceRows(int(state.range(0))));
    const QList<QByteArray> parts = {sheet, QByteArray(600, ' '), QByteArray(300, ' ')};
    const QList<QByteArray> packed = rawDeflated(parts);
    for (auto _ : state) {
        for (qsizetype i = 0; i < packed.size(); ++i) {
            QByteArray out(parts.at(i).size(), Qt::Uninitialized);
            z_stream z{};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.at(i).constData()));
            z.avail_in = uInt(packed.at(i).size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            if (status != Z_STREAM_END || qsizetype(z.total_out) != out.size())
                state.SkipWithError("inflate did not give the part back");
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every row left open but the last: the first row then runs to the end of the sheet.
void BM_XlsxUnclosedRows(benchmark::State& state) {
    QByteArray sheet = norvan::test::sheetXml(priceRows(int(state.range(0))));
    const qsizetype last = sheet.lastIndexOf("</row>");
    sheet = sheet.left(last).replace("</row>", "<!---->") + sheet.mid(last);
    read(state, QStringLiteral("carta.xlsx"), norvan::test::workbookFile({{QStringLiteral("Carta"), sheet}}),
         -1);
}

} // namespace

BENCHMARK(BM_CsvRead)->Arg(5000)->Arg(20000)->MinWarmUpTime(0.5)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvDecodeAndSplitFloor)
    ->Arg(5000)
    ->Arg(20000)
    ->MinWarmUpTime(0.5)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvRepeatedHeaders)
    ->Arg(5000)
    ->Arg(20000)
    ->MinWarmUpTime(0.5)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxRead)->Arg(5000)->Arg(20000)->MinWarmUpTime(0.5)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxInflateFloor)
    ->Arg(5000)
    ->Arg(20000)
    ->MinWarmUpTime(0.5)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxUnclosedRows)->Arg(5000)->MinWarmUpTime(0.5)->MinTime(2)->Unit(benchmark::kMillisecond);
