#pragma once

#include <QDateTime>
#include <functional>

namespace norvan {

// Injectable time source, so tests can move time.
using Clock = std::function<QDateTime()>;

inline Clock systemClock() {
    return [] { return QDateTime::currentDateTimeUtc(); };
}

} // namespace norvan
