#pragma once

#include "presentation/prompts/line_counts.h"

namespace norvan {

// How many units of each extra leave with the units removed from their line, without widgets.
class LinkedExtrasModel {
public:
    explicit LinkedExtrasModel(LinkedExtrasRequest request) : m_request(std::move(request)) {}

    const QList<OrderLine>& extras() const { return m_request.extras; }
    QString text() const;
    static QString extraText(const OrderLine& extra);
    QString countText(const OrderLine& extra) const;

    qint64 count(const QString& id) const { return m_counts.count(id); }
    bool canLess(const OrderLine& extra) const { return m_counts.canLess(extra.id); }
    bool canMore(const OrderLine& extra) const { return m_counts.canMore(extra.id, extra.quantity); }
    void less(const OrderLine& extra) { m_counts.less(extra.id); }
    void more(const OrderLine& extra) { m_counts.more(extra.id, extra.quantity); }

    // Every extra asked about, 0 for the untouched ones.
    UnitsByLine result() const;

    // Height of the scrolling text and extras: 120 per extra and 100 more, scaled like the text,
    // within 160 and 55 % of the window's height.
    static int listHeight(qsizetype extras, qreal textScale, int windowHeight);

private:
    LinkedExtrasRequest m_request;
    LineCounts m_counts;
};

} // namespace norvan
