#pragma once

#include <QMap>
#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace norvan {

// What the logs know of a failure: a stable type name and its text.
struct ErrorDescription {
    QString typeName;
    QString text;
};

// The type name and text of the exception being handled (call from a catch block), or of a stored one.
ErrorDescription describeError(const std::exception_ptr& error);

// "Type: text" on one line, without the statement and arguments of a database error, cut to `max`
// characters with a final "…".
QString unexpectedErrorSummary(const ErrorDescription& error, int max = 220);

// Appends one entry to errores.log in the "diagnostico" folder beside the database and flushes it
// to disk. Gives the log's path, or none when nothing was written; never throws.
std::optional<QString> recordUnexpectedError(const QString& databasePath, const ErrorDescription& error,
                                             const QString& stack, const QString& version,
                                             const QString& operation = {});

// Whole-millisecond timings of a wake-up, in the order the caller gives them.
using WakeTimings = QList<std::pair<QString, qint64>>;

// Appends one JSON line to reactivacion.log. Lines are written in call order; never throws.
void recordTerminalWake(const QString& databasePath, const QString& reason, qint64 uiFrameMs,
                        bool operationBusy, bool connectionBusy, const WakeTimings& timings = {},
                        qint64 nativeMilliseconds = 0);

// The logs' folder and rotation sizes, for the callers that show or test them.
QString diagnosticsFolder(const QString& databasePath);
inline constexpr qint64 errorLogLimit = 1'048'576;
inline constexpr qint64 wakeLogLimit = 262'144;

} // namespace norvan
