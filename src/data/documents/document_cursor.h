#pragma once

#include <QString>

namespace norvan {

// The keyset position after the last row of a page.
struct DocumentCursor {
    QString createdAt;
    QString id;

    bool operator==(const DocumentCursor&) const = default;
};

} // namespace norvan
