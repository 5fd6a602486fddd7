#pragma once

#include <QString>

namespace norvan {

// The Spanish label of an audit row's action word; "Acción registrada" for every word it does not
// know, compared exactly.
QString auditLabel(const QString& action);

// "01/03 09:05": the instant's local day, month, hours and minutes. A text that does not parse is
// returned as it came.
QString localTime(const QString& text);

} // namespace norvan
