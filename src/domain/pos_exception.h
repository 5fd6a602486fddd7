#pragma once

#include <QString>
#include <exception>
#include <string>

namespace norvan {

// A refusal the user sees: one complete Spanish sentence, shown unchanged.
class PosException : public std::exception {
public:
    explicit PosException(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }
    virtual const char* typeName() const noexcept { return "PosException"; }

private:
    QString m_message;
    std::string m_utf8;
};

// Ends an operation with a refusal the user sees.
[[noreturn]] inline void refuse(const QString& sentence) {
    throw PosException(sentence);
}

[[noreturn]] inline void refuse(const char* sentence) {
    throw PosException(QString::fromUtf8(sentence));
}

// A missing staff permission; screens offer a supervisor's one-off authorisation for it.
class PermissionDenied : public PosException {
public:
    explicit PermissionDenied(QString permission)
        : PosException(QStringLiteral("Esta acción necesita autorización.")),
          m_permission(std::move(permission)) {}

    const QString& permission() const noexcept { return m_permission; }
    const char* typeName() const noexcept override { return "PermissionDenied"; }

private:
    QString m_permission;
};

// A print whose outcome is unknown: it must never be retried automatically.
class PrintUncertain : public PosException {
public:
    using PosException::PosException;
    const char* typeName() const noexcept override { return "PrintUncertain"; }
};

} // namespace norvan
