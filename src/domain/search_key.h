#pragma once

#include <QString>

namespace norvan {

// The folded form under which names are searched and compared for uniqueness: lower case, trimmed,
// without the accents of Spanish, Catalan and French. Other characters stay as they are.
QString searchKey(const QString& text);

} // namespace norvan
