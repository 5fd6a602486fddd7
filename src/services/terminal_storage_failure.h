#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace norvan {

// What kind of start-up storage problem the boot page explains to the user.
enum class StorageFailureKind { alreadyOpen, permission, full, damaged, unavailable };

// A failed start-up open, already written to the error log.
class TerminalStorageFailure : public std::exception {
public:
    TerminalStorageFailure(StorageFailureKind kind, std::optional<QString> logPath,
                           std::optional<QString> refusal = std::nullopt)
        : m_kind(kind), m_logPath(std::move(logPath)), m_refusal(std::move(refusal)) {}

    StorageFailureKind kind() const { return m_kind; }
    // The error log that holds the details; none when nothing could be logged.
    const std::optional<QString>& logPath() const { return m_logPath; }
    // The store's own sentence when it refused the file (for instance a newer version's file).
    const std::optional<QString>& refusal() const { return m_refusal; }
    const char* what() const noexcept override { return "TerminalStorageFailure"; }

private:
    StorageFailureKind m_kind;
    std::optional<QString> m_logPath;
    std::optional<QString> m_refusal;
};

} // namespace norvan
