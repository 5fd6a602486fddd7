#pragma once

#include "services/printing/ticket_block.h"

#include <QList>
#include <QString>

namespace norvan {

// How one line of a kitchen ticket is styled: alert lines print inverted, allergy lines framed,
// header lines larger, and all three bold.
struct ComandaLineStyle {
    bool alert = false;
    bool bold = false;
    bool allergy = false;
    bool header = false;
    bool operator==(const ComandaLineStyle&) const = default;
};

// Layout helpers shared by the renderers and the self-test.
class TicketLayout {
public:
    // The style of a kitchen-ticket line; position counts the lines of the text from 0.
    static ComandaLineStyle comandaLine(const QString& line, int position);

    // The blocks on 42 fixed columns, one line per block, each ended by "\n"; a "ninguno"
    // separator gives no line.
    static QString plainText(const QList<TicketBlock>& blocks);
};

} // namespace norvan
