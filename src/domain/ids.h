#pragma once

#include <QString>
#include <QUuid>

namespace norvan {

// Record and operation ids: random UUID version 4 as text.
inline QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace norvan
