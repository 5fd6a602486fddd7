#pragma once

#include "domain/tab_order.h"

namespace norvan {

// An ordinary send takes drinks and the account's first course; later courses wait to be marched.
inline bool leavesWithOrdinarySend(qint64 course, qint64 firstCourse) {
    return course == 0 || course == firstCourse;
}

// The units an ordinary send takes now: what «Enviar» promises.
inline qint64 ordinarySendUnits(const TabOrder& account) {
    const qint64 first = account.firstCourse();
    qint64 units = 0;
    for (const OrderLine& line : account.lines) {
        if (!line.voided && leavesWithOrdinarySend(line.course, first))
            units += line.quantity - line.sent;
    }
    return units;
}

} // namespace norvan
