#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>

namespace norvan {

using PdaJson = nlohmann::ordered_json;

// Deepest nesting accepted in JSON that comes from a handheld.
inline constexpr int kPdaJsonDepth = 32;

// Parses JSON text that came from outside; deeper nesting than kPdaJsonDepth, text that is not
// JSON or not UTF-8 fails with PdaProtocolError "Mensaje no válido.", before a deep tree is built.
PdaJson parsePdaJson(const QByteArray& text);

// Seals and opens the messages of one paired handheld with its AES-256-GCM key. The associated
// data binds each message to its direction and device ("request/<device>", "response/<device>").
class PdaCipher {
public:
    // A text that is not standard base64 fails here; a key of another length fails every call.
    explicit PdaCipher(const QString& key);
    ~PdaCipher();
    PdaCipher(const PdaCipher&) = delete;
    PdaCipher& operator=(const PdaCipher&) = delete;

    // The envelope {"v", "n", "c", "m"} of a JSON object under a fresh random nonce.
    PdaJson seal(const PdaJson& message, const QString& context) const;
    // The same for the compact text of a JSON object, as `seal` prints it.
    PdaJson sealText(const std::string& plain, const QString& context) const;
    // The inner object of an envelope; every failure is a PdaProtocolError.
    PdaJson open(const PdaJson& envelope, const QString& context) const;

private:
    std::array<unsigned char, 32> m_key{};
    bool m_usable = false;
};

} // namespace norvan
