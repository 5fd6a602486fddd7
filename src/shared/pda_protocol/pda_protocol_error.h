#pragma once

#include <QString>
#include <exception>
#include <string>

namespace norvan {

// A message between the terminal and a handheld that cannot be opened, or a key that cannot seal.
// Its sentence is one of two that the handheld apps show unchanged.
class PdaProtocolError : public std::exception {
public:
    explicit PdaProtocolError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    static PdaProtocolError incompatible() {
        return PdaProtocolError(QStringLiteral("Protocolo no compatible."));
    }
    static PdaProtocolError invalid() { return PdaProtocolError(QStringLiteral("Mensaje no válido.")); }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }
    const char* typeName() const noexcept { return "PdaProtocolError"; }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace norvan
