// A handheld's request as it reaches the terminal: JSON text from the network, opened with the
// device key. Only the protocol's own refusal may come out.
#include "shared/pda_protocol/pda_cipher.h"
#include "shared/pda_protocol/pda_protocol_error.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const norvan::PdaCipher cipher(QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        cipher.open(norvan::parsePdaJson(bytes), QStringLiteral("request/AAAAAAAAAAAAAAAA"));
    } catch (const norvan::PdaProtocolError&) {
    }
    return 0;
}
