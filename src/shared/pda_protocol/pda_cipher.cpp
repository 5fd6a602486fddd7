// AES-256-GCM envelopes between the terminal and one paired handheld.
#include "shared/pda_protocol/pda_cipher.h"

#include "shared/pda_protocol/pda_protocol_error.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

namespace norvan {

namespace {

// Both sizes are fixed by the protocol: sealText writes them and open refuses any other length
// before OpenSSL sees the data.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Standard base64 with padding, and nothing else: the text must be exactly what encoding its
// bytes gives back.
std::optional<QByteArray> strictBase64(const std::string& text) {
    const QByteArray encoded = QByteArray::fromStdString(text);
    // Encoding again catches what a decoder may let through. "QR==" decodes to the same single
    // byte as "QQ==" because its spare bits are dropped, but only "QQ==" is what that byte encodes
    // to.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64() != encoded)
        return std::nullopt;
    return decoded.decoded;
}

// A missing member, one that is not a string and bad base64 all fail alike. An empty string passes
// as zero bytes, so the caller has to check lengths.
QByteArray memberBytes(const PdaJson& envelope, const char* name) {
    const auto member = envelope.find(name);
    if (member == envelope.end() || !member->is_string())
        throw PdaProtocolError::invalid();
    auto bytes = strictBase64(member->get_ref<const std::string&>());
    if (!bytes)
        throw PdaProtocolError::invalid();
    return *bytes;
}

// For the context "request/abc" this gives "norvan-pda/v1/request/abc". The text is authenticated
// but not sent in the envelope, so both sides must build it identically or opening fails.
QByteArray associatedData(const QString& context) {
    return QByteArrayLiteral("norvan-pda/v1/") + context.toUtf8();
}

const unsigned char* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Depth counted from the envelope itself (1) inwards.
struct DepthGuard {
    // The parser reports the outermost object with depth 0, so the 32nd level arrives as 31 and is
    // accepted, while the 33rd arrives as 32 and fails. It throws because returning false would
    // only drop that value and go on parsing. The exception is not a JSON one, so it passes
    // through parsePdaJson's handler unchanged.
    bool operator()(int depth, PdaJson::parse_event_t event, PdaJson&) const {
        if ((event == PdaJson::parse_event_t::object_start || event == PdaJson::parse_event_t::array_start) &&
            depth >= kPdaJsonDepth)
            throw PdaProtocolError::invalid();
        return true;
    }
};

} // namespace

PdaJson parsePdaJson(const QByteArray& text) {
    try {
        return PdaJson::parse(text.begin(), text.end(), DepthGuard{});
    } catch (const PdaJson::exception&) {
        throw PdaProtocolError::invalid();
    }
}

PdaCipher::PdaCipher(const QString& key) {
    auto decoded = strictBase64(key.toStdString());
    if (!decoded)
        throw PdaProtocolError::invalid();
    // A wrong length does not throw here: m_usable stays false, and seal, sealText and open check
    // it.
    if (decoded->size() == qsizetype(m_key.size())) {
        std::copy(decoded->begin(), decoded->end(), m_key.begin());
        m_usable = true;
    }
    // Wipes the decoded copy whether or not it was accepted. A plain memset on memory about to be
    // freed could be optimised away.
    OPENSSL_cleanse(decoded->data(), size_t(decoded->size()));
}

PdaCipher::~PdaCipher() {
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

PdaJson PdaCipher::seal(const PdaJson& message, const QString& context) const {
    if (!m_usable || !message.is_object())
        throw PdaProtocolError::invalid();
    std::string plain;
    try {
        // dump throws when a string is not valid UTF-8; that becomes the same protocol error as
        // other failures.
        plain = message.dump();
    } catch (const PdaJson::exception&) {
        throw PdaProtocolError::invalid();
    }
    return sealText(plain, context);
}

// Only the first character is checked, so the caller must pass the complete text of one object
// with no space before it. Anything else that starts with a brace is sealed, and fails only when
// the receiver parses it.
PdaJson PdaCipher::sealText(const std::string& plain, const QString& context) const {
    if (!m_usable || plain.empty() || plain.front() != '{')
        throw PdaProtocolError::invalid();
    // A new nonce for each envelope is essential: using one twice with the same key breaks GCM's
    // secrecy and its authentication. If no random bytes can be had, nothing is sealed.
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1)
        throw PdaProtocolError::invalid();
    const QByteArray aad = associatedData(context);

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM output is as long as its input, so the 16 extra bytes are only headroom. A text of 100
    // bytes gets a buffer of 116, cut back to 100 below.
    QByteArray cipher(qsizetype(plain.size()) + 16, Qt::Uninitialized);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    // The order is fixed: cipher, nonce length, key and nonce, associated data, text, end, tag.
    // The associated data goes in with a null output, and the count it leaves in written is
    // overwritten by the text's own, so it does not shift the ciphertext. The tag exists only
    // after the final call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, m_key.data(), bytesOf(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &written, bytesOf(aad), int(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()) + written, &last) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        throw PdaProtocolError::invalid();
    cipher.resize(written + last);
    return PdaJson{{"v", 1},
                   {"n", nonce.toBase64().toStdString()},
                   {"c", cipher.toBase64().toStdString()},
                   {"m", tag.toBase64().toStdString()}};
}

PdaJson PdaCipher::open(const PdaJson& envelope, const QString& context) const {
    if (!envelope.is_object())
        throw PdaProtocolError::incompatible();
    // The version is judged before the other members are read, so an envelope of another version
    // is reported as incompatible rather than invalid. It is compared as a double, so 1 and 1.0
    // both pass.
    const auto version = envelope.find("v");
    if (version == envelope.end() || !version->is_number() || version->get<double>() != 1.0)
        throw PdaProtocolError::incompatible();
    const QByteArray nonce = memberBytes(envelope, "n");
    const QByteArray tag = memberBytes(envelope, "m");
    const QByteArray cipher = memberBytes(envelope, "c");
    if (nonce.size() != kNonceBytes || tag.size() != kTagBytes || !m_usable)
        throw PdaProtocolError::invalid();
    const QByteArray aad = associatedData(context);

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    // A modifiable copy, because the control call takes a non-const pointer.
    QByteArray expected = tag;
    // The final call compares the tag: a different key, another context or one changed byte fails
    // there. Until it succeeds the decrypted bytes are unverified, so plain is not read before
    // this whole chain has passed.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, m_key.data(), bytesOf(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &written, bytesOf(aad), int(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          bytesOf(cipher), int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, expected.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last) != 1)
        throw PdaProtocolError::invalid();
    plain.resize(written + last);
    // Even an authenticated message goes through the depth limit and has to be an object, so
    // callers can look up members directly.
    PdaJson inner = parsePdaJson(plain);
    if (!inner.is_object())
        throw PdaProtocolError::invalid();
    return inner;
}

} // namespace norvan
