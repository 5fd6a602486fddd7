#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// One logged print or export of an issued document.
struct DocumentPrint {
    QString id;
    QString documentKind;
    QString documentId;
    QString documentNumber;
    QString purpose; // "original", "retry", "reprint" or "export"
    QString channel;
    bool drawer = false;
    QString status;
    QString detail;
    QString employeeId;
    QString employee; // the name, else the id
    QString at;
    std::optional<QString> finishedAt;

    // Members by name in alphabetical order, as the document detail has always listed them.
    Json toJson() const;

    bool operator==(const DocumentPrint&) const = default;
};

// Issued documents whose last print attempt failed or ended without knowing what came out.
struct UnprintedDocuments {
    int failed = 0;
    int uncertain = 0;

    bool operator==(const UnprintedDocuments&) const = default;
};

} // namespace norvan
