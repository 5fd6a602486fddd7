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
    const QByteArray& bytes() const { return m_builder; }
    QByteArray take() { return std::move(m_builder); }

private:
    qsizetype m_limit;
    QByteArray m_builder;
};

} // namespace norvan
