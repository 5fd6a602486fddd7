/*
 * Turns a logged print into a JSON object for the document detail.
 */
#include "domain/document_print.h"

namespace norvan {

Json DocumentPrint::toJson() const {
    // The drawer flag is written as the number 1 or 0, not as a boolean, and an unfinished print
    // keeps its finishedAt key with null, so the set of keys is constant.
    return {{"at", at.toStdString()},
            {"channel", channel.toStdString()},
            {"detail", detail.toStdString()},
            {"documentId", documentId.toStdString()},
            {"documentKind", documentKind.toStdString()},
            {"documentNumber", documentNumber.toStdString()},
            {"drawer", drawer ? 1 : 0},
            {"employee", employee.toStdString()},
            {"employeeId", employeeId.toStdString()},
            {"finishedAt", finishedAt ? Json(finishedAt->toStdString()) : Json(nullptr)},
            {"id", id.toStdString()},
            {"purpose", purpose.toStdString()},
            {"status", status.toStdString()}};
}

} // namespace norvan
