#pragma once

#include "presentation/shell/symbol_icons.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace norvan {

// One entry of the actions catalogue. Without an action it is shown greyed, with its reason.
struct UtilityAction {
    using Run = std::function<QCoro::Task<void>()>;

    QString section;
    QString title;
    QString subtitle;
    Symbol icon = Symbol::more;
    Run action;
    QString disabledReason;

    bool available() const { return bool(action); }
    // The disabled reason, or the sentence for an entry that needs an account.
    QString reason() const;
};

// The catalogue as the sale screen opens it; the answer is the index of the entry tapped.
struct UtilitiesRequest {
    QList<UtilityAction> actions;
    QString initialSection;
    QString hint;
    QString accessKey; // the session it opened under
};

} // namespace norvan
