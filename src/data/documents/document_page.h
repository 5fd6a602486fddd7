#pragma once

#include "data/documents/document_cursor.h"
#include "data/documents/document_row.h"

#include <QList>
#include <optional>

namespace norvan {

// One page of the history, newest first, and where the following page starts.
struct DocumentPage {
    QList<DocumentRow> rows;
    std::optional<DocumentCursor> next;
};

} // namespace norvan
