/*
 * Feeds arbitrary bytes to the DBF import reader, which must either return or refuse with a known
 * exception.
 */
#include "fuzz_outcome.h"
#include "services/import/import_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = norvan::fuzz::input(data, size);
    norvan::fuzz::expectTableOrRefusal(
        [&] { norvan::ImportReaders::dbf(QStringLiteral("ARTICULO.DBF"), bytes); });
    return 0;
}
