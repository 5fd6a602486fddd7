#include "services/import/bounded_excel_sink.h"

#include "domain/pos_exception.h"

namespace norvan {

void BoundedExcelSink::add(QByteArrayView chunk) {
    if (m_builder.size() + chunk.size() > m_limit)
        throw PosException(QStringLiteral("Excel descomprimido demasiado grande. Divide la carta."));
    m_builder.append(chunk);
}

} // namespace norvan
