/*
 * Turns exceptions into a type name and a text, and keeps two logs of limited size in a folder
 * beside the database. Both recording functions take the same path: check that the database has a
 * folder, prepare the log folder, rotate the log, then append. A step that fails ends the call,
 * and exceptions are swallowed, so trouble with a log does not reach the caller. One log holds
 * readable entries forced to disk, the other one compact JSON object per line.
 */
#include "services/error_log.h"

#include "domain/json.h"
#include "domain/pos_exception.h"
#include "services/app_version.h"

#include "data/store/database_failure.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cxxabi.h>
#include <memory>
#include <system_error>
#include <typeinfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace norvan {
namespace {

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit as well, or its owner could not open the files in it.
constexpr QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner;

QString demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. When it
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

// Nothing is written beside a database kept in memory or without a path.
bool hasFolder(const QString& databasePath) {
    return !databasePath.isEmpty() && databasePath != QLatin1String(":memory:");
}

bool ensureFolder(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return false;
    // Set on every call, so a folder that already existed gets the owner's permissions too.
    QFile::setPermissions(folder, ownerFolder);
    return true;
}

// Moves a log past its limit aside, replacing the previous one. False when the log must not be written.
bool rotate(const QString& log, const QString& previous, qint64 limit) {
    // The size is checked before the new entry is added, so a log may end up past its limit by one
    // entry. With a limit of 262144, a log of exactly that size still takes a line; at 262145 it
    // is moved aside.
    const QFileInfo info(log);
    if (!info.exists() || info.size() <= limit)
        return true;
    // QFile::rename does not overwrite an existing file, so the previous log has to go first.
    if (QFile::exists(previous) && !QFile::remove(previous))
        return false;
    return QFile::rename(log, previous);
}

bool append(const QString& path, const QByteArray& bytes, bool sync) {
    QFile file(path);
    // Asked before opening, because opening for append creates the file. The permissions are then
    // set only on a file this call created.
    const bool created = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (created)
        file.setPermissions(ownerFile);
    // flush hands Qt's buffer to the system and fsync then forces it to disk. Without the flush
    // first, fsync could miss bytes still held in the buffer.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
#ifdef Q_OS_UNIX
    if (sync && ::fsync(file.handle()) != 0)
        return false;
#else
    Q_UNUSED(sync)
#endif
    return true;
}

QString stackLines(const QString& stack) {
    QStringList kept;
    for (const QString& line : stack.split(QLatin1Char('\n'))) {
        QString clean = line;
        if (clean.endsWith(QLatin1Char('\r')))
            clean.chop(1);
        // Blank lines are dropped before counting, so the limit of six applies to lines with
        // content.
        if (clean.trimmed().isEmpty())
            continue;
        kept.append(clean);
        if (kept.size() == 6)
            break;
    }
    // The separator repeats the indent that recordUnexpectedError puts before the first frame, so
    // the frames line up.
    return kept.join(QStringLiteral("\n    "));
}

} // namespace

ErrorDescription describeError(const std::exception_ptr& error) {
    // Database failures are asked for first, so they get one fixed type name whatever exception
    // class carried them.
    if (const auto failure = databaseFailureOf(error))
        return {QStringLiteral("SQLiteException"), failure->text};
    try {
        // Rethrowing lets the handlers sort the exception by type. Their order matters:
        // std::system_error is itself a std::exception and would never reach its own handler if
        // that came later.
        std::rethrow_exception(error);
    } catch (const PosException& refusal) {
        return {QString::fromLatin1(refusal.typeName()), refusal.message()};
    } catch (const std::system_error& failure) {
        return {QStringLiteral("SystemError"), QString::fromLocal8Bit(failure.what())};
    } catch (const std::exception& failure) {
        // typeid on the reference gives the type that was thrown, not std::exception.
        return {demangled(typeid(failure)), QString::fromUtf8(failure.what())};
    } catch (...) {
        return {QStringLiteral("UnknownError"), QString()};
    }
}

QString unexpectedErrorSummary(const ErrorDescription& error, int max) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = error.typeName + QStringLiteral(": ") + error.text;
    // White space is collapsed before the markers are looked for, so a statement that began on a
    // new line is found too. For example, "disk full", a line break and "sql 'SELECT 1'" end up as
    // "disk full".
    text.replace(whiteSpace, QStringLiteral(" "));
    for (const QString& marker : {QStringLiteral(" sql '"), QStringLiteral(" args [")}) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0)
            text.truncate(at);
    }
    text = text.trimmed();
    // The ellipsis counts towards the limit: with max 220, a longer text keeps 219 characters and
    // gains one. A max of 0 or less leaves the text uncut.
    if (max > 0 && text.size() > max)
        text = text.left(max - 1) + QStringLiteral("…");
    return text;
}

QString diagnosticsFolder(const QString& databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("diagnostico"));
}

std::optional<QString> recordUnexpectedError(const QString& databasePath, const ErrorDescription& error,
                                             const QString& stack, const QString& version,
                                             const QString& operation) {
    try {
        if (!hasFolder(databasePath))
            return std::nullopt;
        const QString folder = diagnosticsFolder(databasePath);
        if (!ensureFolder(folder))
            return std::nullopt;
        const QString log = QDir(folder).filePath(QStringLiteral("errores.log"));
        // When the full log cannot be moved aside, the entry is given up rather than letting the
        // log grow without limit.
        if (!rotate(log, QDir(folder).filePath(QStringLiteral("errores-anterior.log")), errorLogLimit))
            return std::nullopt;

        QString entry = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                        QStringLiteral(" · Norvan ") + version;
        if (!operation.isEmpty())
            entry += QStringLiteral(" · ") + operation;
        entry += QStringLiteral("\n  ") + unexpectedErrorSummary(error, 600);
        const QString frames = stackLines(stack);
        if (!frames.isEmpty())
            entry += QStringLiteral("\n    ") + frames;
        entry += QStringLiteral("\n\n");
        if (!append(log, entry.toUtf8(), true))
            return std::nullopt;
        return log;
    } catch (...) {
        return std::nullopt;
    }
}

void recordTerminalWake(const QString& databasePath, const QString& reason, qint64 uiFrameMs,
                        bool operationBusy, bool connectionBusy, const WakeTimings& timings,
                        qint64 nativeMilliseconds) {
    // A reason outside this set is logged as "unknown", so free text from a caller does not get
    // into the log.
    static const QSet<QString> reasons{QStringLiteral("screen"),     QStringLiteral("system"),
                                       QStringLiteral("display"),    QStringLiteral("restore"),
                                       QStringLiteral("diagnostic"), QStringLiteral("unlock"),
                                       QStringLiteral("probe"),      QStringLiteral("stall")};
    static const QSet<QString> timingKeys{QStringLiteral("lockedMs"), QStringLiteral("dbMs"),
                                          QStringLiteral("loopMs"), QStringLiteral("afterMs"),
                                          QStringLiteral("stallMs")};
    try {
        if (!hasFolder(databasePath))
            return;
        Json line = Json::object();
        line["at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        line["version"] = applicationVersion;
        line["reason"] = reasons.contains(reason) ? reason.toStdString() : std::string("unknown");
        line["uiFrameMs"] = uiFrameMs;
        line["nativeMs"] = nativeMilliseconds;
        line["operationBusy"] = operationBusy;
        line["connectionBusy"] = connectionBusy;
        // Timings under other keys are left out, and a key given twice keeps its last value.
        for (const auto& [key, value] : timings) {
            if (timingKeys.contains(key))
                line[key.toStdString()] = value;
        }
        // Writes happen at once on the one event loop, so lines keep the order of the calls.
        const QString folder = diagnosticsFolder(databasePath);
        if (!ensureFolder(folder))
            return;
        const QString log = QDir(folder).filePath(QStringLiteral("reactivacion.log"));
        if (!rotate(log, QDir(folder).filePath(QStringLiteral("reactivacion-anterior.log")), wakeLogLimit))
            return;
        // The compact dump holds no line breaks, so one record stays on one line. It is not forced
        // to disk, so a power cut may lose the latest lines.
        append(log, QByteArray::fromStdString(line.dump()) + '\n', false);
    } catch (...) {
    }
}

} // namespace norvan
