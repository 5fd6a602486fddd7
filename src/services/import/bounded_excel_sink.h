#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace norvan {

// Receives the inflated bytes of one workbook part and refuses once they pass the part's
// allowance, so that a small compressed part cannot fill memory.
class BoundedExcelSink {
public:
    explicit BoundedExcelSink(qsizetype limit) : m_limit(limit) {}

    void add(QByteArrayView chunk);
    // Room for the size the archive declares, which was checked against the limits beforehand.
    void reserve(qsizetype size) { m_builder.reserve(size); }
    const QByteArray& bytes() const { return m_builder; }
    QByteArray take() { return std::move(m_builder); }

private:
    qsizetype m_limit;
    QByteArray m_builder;
};

} // namespace norvan
