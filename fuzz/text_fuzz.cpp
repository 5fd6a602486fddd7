/*
 * Feeds one input through text decoding, the cell parsers, the catalogue decoder and the CSV
 * reader.
 */
#include "fuzz_outcome.h"
#include "services/import/catalogue_csv.h"
#include "services/import/import_readers.h"
#include "services/import/import_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = norvan::fuzz::input(data, size);
    // One guard covers the whole chain, so the first refusal ends the run and the later readers
    // don't see that input.
    norvan::fuzz::expectTableOrRefusal([&] {
        const QString text = norvan::ImportReaders::decodeText(bytes);
        // Cell readers see every field of the file; the terminal's own file is read whole.
        for (const QString& field : text.split(QLatin1Char(';'))) {
            norvan::parseImportCents(field);
            norvan::parseImportVat(field);
            norvan::tidyImportName(field, true);
        }
        norvan::CatalogueCsv::decode(text);
        norvan::ImportReaders::csv(QStringLiteral("carta.csv"), bytes);
    });
    return 0;
}
