#pragma once

#include <QString>
#include <exception>
#include <string>

namespace norvan {

// A transport failure with its Spanish sentence; the text form is the sentence alone.
class EscPosFailure : public std::exception {
public:
    explicit EscPosFailure(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }
    virtual const char* typeName() const noexcept = 0;

private:
    QString m_message;
    std::string m_utf8;
};

// No byte can have reached the printer: the backup may be tried and the print repeated.
class EscPosNotSent : public EscPosFailure {
public:
    using EscPosFailure::EscPosFailure;
    const char* typeName() const noexcept override { return "EscPosNotSent"; }
};

// Bytes may have reached the printer: nothing is repeated before somebody checks the paper.
class EscPosUncertain : public EscPosFailure {
public:
    using EscPosFailure::EscPosFailure;
    const char* typeName() const noexcept override { return "EscPosUncertain"; }
};

} // namespace norvan
