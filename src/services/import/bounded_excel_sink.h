#pragma once

#include <QByteArray>

namespace norvan {

// Receives the inflated bytes of one workbook part and refuses once they pass the part's
// allowance, so that a small compressed part cannot fill memory.
class BoundedExcelSink {
public:
    explicit BoundedExcelSink(qsizetype limit) : m_limit(limit) {}

    // Room at the end, written in place rather than copied from a buffer: what is reserved and not
    // yet written, else `size` more bytes; never more than one byte past the allowance. `keep`
    // then keeps what was written there.
    char* room(qsizetype& size);
    void keep(qsizetype written);
    // Room for the size the archive declares, which was checked against the limits beforehand.
    void reserve(qsizetype size) { m_builder.reserve(size + 1); }
    QByteArray take() { return std::move(m_builder); }

private:
    qsizetype m_limit;
    QByteArray m_builder;
    qsizetype m_kept = 0;
};

} // namespace norvan
