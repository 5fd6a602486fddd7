/*
 * Hands out writable room at the end of one byte array and raises an error once the bytes kept
 * pass the limit.
 */
#include "services/import/bounded_excel_sink.h"

#include "domain/pos_exception.h"

#include <algorithm>

namespace norvan {

namespace {

[[noreturn]] void partTooLarge() {
    throw PosException(QStringLiteral("Excel descomprimido demasiado grande. Divide la carta."));
}

} // namespace

char* BoundedExcelSink::room(qsizetype& size) {
    if (const qsizetype reserved = m_builder.capacity() - m_kept; reserved > 0)
        size = reserved;
    // With limit 10 and 10 kept, one byte remains, so keep can notice an overrun.
    size = std::min(size, m_limit - m_kept + 1);
    m_builder.resize(m_kept + size);
    return m_builder.data() + m_kept;
}

void BoundedExcelSink::keep(qsizetype written) {
    m_kept += written;
    m_builder.truncate(m_kept);
    if (m_kept > m_limit)
        partTooLarge();
}

} // namespace norvan
