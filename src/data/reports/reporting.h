#pragma once

#include "domain/json.h"

#include <QDate>

namespace norvan {

class PosStore;

// Reports over a range of business days.
class Reporting {
public:
    explicit Reporting(PosStore& store) : m_store(store) {}

    // The days of the range as their Z (or, still open, as a provisional day report), their sums,
    // sales by seven breakdowns and the comparison with the period of the same length before.
    Json serviceReport(const QDate& from, const QDate& through);

private:
    PosStore& m_store;
};

} // namespace norvan
