#pragma once

#include "domain/pos_exception.h"

#include <QString>

namespace norvan::test {

// What a test compares: the sentence of the refusal that `call` raises, or kPassed.
inline const QString kPassed = QStringLiteral("<passed>");

template <typename Call> QString refusalOf(Call&& call) {
    try {
        call();
    } catch (const PosException& refusal) {
        return refusal.message();
    }
    return kPassed;
}

// The same, with a missing permission shown as "PermissionDenied <key>".
template <typename Call> QString refusalOrDenial(Call&& call) {
    try {
        call();
    } catch (const PermissionDenied& denied) {
        return QStringLiteral("PermissionDenied ") + denied.permission();
    } catch (const PosException& refusal) {
        return refusal.message();
    }
    return kPassed;
}

} // namespace norvan::test
