#pragma once

#include <QString>
#include <exception>
#include <string>

namespace norvan {

// Data that cannot take the form it must be written or checked in (a number no JSON can hold, a
// malformed update); one Spanish sentence, shown unchanged.
class FormatError : public std::exception {
public:
    explicit FormatError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }
    const char* typeName() const noexcept { return "FormatError"; }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace norvan
