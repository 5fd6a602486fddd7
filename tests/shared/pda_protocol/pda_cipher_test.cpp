/*
 * Checks that PdaCipher opens what was sealed for the same key and context and refuses everything
 * else with a PdaProtocolError. Most tests start from one fixed message, kPlain, and its sealed
 * form kVector, then change the key, the context or one envelope member. rawEnvelope seals
 * independently through OpenSSL, for contents the cipher would not produce, and refusal turns the
 * thrown error into text for the tables. The last test feeds thousands of damaged envelopes
 * through parsePdaJson and open, the path that outside text takes.
 */
#include "shared/pda_protocol/pda_cipher.h"
#include "shared/pda_protocol/pda_protocol_error.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>

namespace norvan {
namespace {

const QString kDevice = QStringLiteral("AAAAAAAAAAAAAAAA");
// Built from kDevice, so it must stay below it: globals in one source file are initialised in the
// order they are written.
const QString kRequest = QStringLiteral("request/") + kDevice;
// The exact text matters as well as the values, because one test compares a dump with it byte for
// byte.
const char* const kPlain = R"({"id":"req0000001","at":0,"method":"hello","args":{}})";

// Gives the bytes 0, 1, 2 and so on up to size - 1, so keys and nonces are fixed and easy to
// rebuild elsewhere. counting(12) is AAECAwQFBgcICQoL in base64, the nonce in kVector.
QByteArray counting(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i));
    return bytes;
}

// The constructor takes the key as base64 text. These 32 bytes are the length that AES-256 needs.
QString keyText() {
    return QString::fromLatin1(counting(32).toBase64());
}

// AES-256-GCM written out here, apart from the cipher under test, for envelopes it would never
// seal itself (a plaintext that is not an object).
PdaJson rawEnvelope(const QByteArray& plain, const QString& context) {
    const QByteArray key = counting(32);
    const QByteArray nonce = counting(12);
    // The context is authenticated but not encrypted, and it does not travel in the envelope. Both
    // sides must build the same string, here norvan-pda/v1/request/ and the device, or the tag
    // check fails.
    const QByteArray aad = QByteArrayLiteral("norvan-pda/v1/") + context.toUtf8();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray cipher(plain.size() + 16, '\0');
    QByteArray tag(16, '\0');
    int written = 0;
    int last = 0;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce itself is handed over.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    // A null output buffer tells OpenSSL that this is associated data. The count it leaves in
    // written is overwritten by the next call, so only ciphertext bytes are counted at the end.
    EVP_EncryptUpdate(ctx, nullptr, &written, reinterpret_cast<const unsigned char*>(aad.constData()),
                      int(aad.size()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + written, &last);
    // The tag exists only after the final step, so this call cannot move up.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    cipher.resize(written + last);
    return PdaJson{{"v", 1},
                   {"n", nonce.toBase64().toStdString()},
                   {"c", cipher.toBase64().toStdString()},
                   {"m", tag.toBase64().toStdString()}};
}

// kPlain sealed with counting(32) as key, counting(12) as nonce and kRequest as context. A change
// to any of these constants makes this envelope stop opening.
const PdaJson kVector = PdaJson::parse(
    R"({"v":1,"n":"AAECAwQFBgcICQoL","c":"PCC/f+ff4GnoMKe7gdlIXbL0qxaRD31GCEvH6HgdaN1lMpTex6R+9BuGU8/p9U9LzGMb8Cc=","m":"1TSEpKFH7E9m0v0uM005Ow=="})");

QString refusal(const PdaCipher& cipher, const PdaJson& envelope, const QString& context) {
    try {
        cipher.open(envelope, context);
    } catch (const PdaProtocolError& error) {
        return error.message();
    }
    // The marker equals none of the expected messages, so an envelope that opens by mistake shows
    // up as a mismatch in the table.
    return QStringLiteral("<opened>");
}

TEST(PdaCipher, OpensTheVectorOfAnIndependentImplementation) {
    const PdaCipher cipher(keyText());
    EXPECT_EQ(cipher.open(kVector, kRequest), PdaJson::parse(kPlain));
    EXPECT_EQ(cipher.open(kVector, kRequest).dump(), kPlain) << "member order kept";
    // This check also backs the later tests that rely on rawEnvelope: a refusal there comes from
    // the content and not from a badly sealed envelope.
    EXPECT_EQ(rawEnvelope(kPlain, kRequest), kVector) << "the test's own sealer agrees with the vector";
}

TEST(PdaCipher, SealsWithAFreshNonceEachTimeAndOpensBothWays) {
    const PdaCipher cipher(keyText());
    const PdaJson message = PdaJson::parse(kPlain);
    const PdaJson first = cipher.seal(message, kRequest);
    const PdaJson second = cipher.seal(message, kRequest);
    // Reusing a nonce under one key breaks both the secrecy and the authentication of GCM, so
    // sealing the same message twice must not repeat it.
    EXPECT_NE(first["n"], second["n"]);
    EXPECT_NE(first["c"], second["c"]);
    // The first ten characters show that the version is written first and the nonce next.
    EXPECT_EQ(first.dump().substr(0, 10), R"({"v":1,"n")");
    EXPECT_EQ(cipher.open(first, kRequest), message);
    EXPECT_EQ(cipher.open(second, kRequest), message);
    // An empty object seals to an envelope that opens again.
    EXPECT_EQ(cipher.open(cipher.seal(PdaJson::object(), kRequest), kRequest), PdaJson::object());

    // Some JSON writers turn 1 into 1.0. Such a version is accepted as equal, while the text "1"
    // is refused in the next test.
    PdaJson asFloat = first;
    asFloat["v"] = 1.0;
    EXPECT_EQ(cipher.open(asFloat, kRequest), message);
}

// The version is judged first and has its own message. Every later fault gives the same general
// message, so the text does not reveal whether the shape, the key or the tag was wrong.
TEST(PdaCipher, RefusesInOrder) {
    const PdaCipher cipher(keyText());
    // This key has the right length, so its case reaches the tag check instead of failing on the
    // key size.
    const PdaCipher otherKey(QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    const QString incompatible = QStringLiteral("Protocolo no compatible.");
    const QString invalid = QStringLiteral("Mensaje no válido.");
    const auto with = [](const char* member, PdaJson value) {
        PdaJson envelope = kVector;
        envelope[member] = std::move(value);
        return envelope;
    };
    const auto without = [](const char* member) {
        PdaJson envelope = kVector;
        envelope.erase(member);
        return envelope;
    };
    // The change is made on the decoded bytes and encoded again. The member stays valid base64 of
    // the same length, which leaves the tag check as the only thing that can refuse it.
    const auto flipped = [](const char* member) {
        PdaJson envelope = kVector;
        QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(envelope[member].get<std::string>()));
        bytes[0] = char(bytes[0] ^ 0x01);
        envelope[member] = bytes.toBase64().toStdString();
        return envelope;
    };
    // Each row has one fault unless its name says otherwise. Base64 is read strictly, so a tag
    // that merely lacks its closing == is refused. Nonce and tag lengths are fixed at 12 and 16
    // bytes, although GCM itself permits others. An envelope that is an array has no version and
    // so counts as incompatible, not invalid.
    const struct {
        const char* name;
        PdaJson envelope;
        QString context;
        const PdaCipher* cipher;
        QString expected;
    } cases[] = {
        {"version 2", with("v", 2), kRequest, &cipher, incompatible},
        {"no version", without("v"), kRequest, &cipher, incompatible},
        {"version as text", with("v", "1"), kRequest, &cipher, incompatible},
        {"version 2 before a bad nonce",
         [] {
             // Two faults at once: the answer must be about the version, which pins the order of
             // the checks.
             PdaJson e = kVector;
             e["v"] = 2;
             e.erase("n");
             return e;
         }(),
         kRequest, &cipher, incompatible},
        {"no nonce", without("n"), kRequest, &cipher, invalid},
        {"nonce not base64", with("n", "***"), kRequest, &cipher, invalid},
        {"nonce not text", with("n", 12), kRequest, &cipher, invalid},
        {"no tag", without("m"), kRequest, &cipher, invalid},
        {"tag not base64", with("m", "1TSEpKFH7E9m0v0uM005Ow"), kRequest, &cipher, invalid},
        {"no ciphertext", without("c"), kRequest, &cipher, invalid},
        {"ciphertext not base64", with("c", "P C C"), kRequest, &cipher, invalid},
        {"16-byte nonce", with("n", counting(16).toBase64().toStdString()), kRequest, &cipher, invalid},
        {"12-byte tag", with("m", counting(12).toBase64().toStdString()), kRequest, &cipher, invalid},
        {"wrong key", kVector, kRequest, &otherKey, invalid},
        {"response context", kVector, QStringLiteral("response/") + kDevice, &cipher, invalid},
        {"other device", kVector, QStringLiteral("request/BBBBBBBBBBBBBBBB"), &cipher, invalid},
        {"flipped nonce", flipped("n"), kRequest, &cipher, invalid},
        {"flipped ciphertext", flipped("c"), kRequest, &cipher, invalid},
        {"flipped tag", flipped("m"), kRequest, &cipher, invalid},
        {"plaintext array", rawEnvelope(R"([1,2])", kRequest), kRequest, &cipher, invalid},
        {"plaintext not JSON", rawEnvelope("{\"a\":", kRequest), kRequest, &cipher, invalid},
        {"envelope not an object", PdaJson::array(), kRequest, &cipher, incompatible},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(*c.cipher, c.envelope, c.context), c.expected) << c.name;
}

// The two key faults surface at different times. Text that is not base64 throws in the
// constructor, while well-formed text of the wrong length builds a cipher whose seal and open both
// refuse.
TEST(PdaCipher, AKeyOfAnotherLengthRefusesEverySealAndOpen) {
    EXPECT_THROW(PdaCipher(QStringLiteral("not base64!")), PdaProtocolError);
    const PdaCipher shortKey(QString::fromLatin1(counting(16).toBase64()));
    EXPECT_THROW(shortKey.seal(PdaJson::object(), kRequest), PdaProtocolError);
    EXPECT_EQ(refusal(shortKey, kVector, kRequest), QStringLiteral("Mensaje no válido."));
}

TEST(PdaCipher, OutsideJsonIsBoundedInDepth) {
    // Gives depth opening brackets and as many closing ones, so nested(3) is [[[]]].
    const auto nested = [](int depth) -> QByteArray {
        return QByteArray(depth, '[') + QByteArray(depth, ']');
    };
    // The limit itself is still allowed and one more level is not, which pins the comparison at
    // its edge.
    EXPECT_NO_THROW(parsePdaJson(nested(kPdaJsonDepth)));
    EXPECT_THROW(parsePdaJson(nested(kPdaJsonDepth + 1)), PdaProtocolError);
    // Far beyond the limit the parser must still answer with its own error and not run out of
    // stack.
    EXPECT_THROW(parsePdaJson(nested(100000)), PdaProtocolError);
    // The byte 0xff cannot occur in UTF-8, so the text is refused although its brackets and quotes
    // are in order.
    EXPECT_THROW(parsePdaJson("{\"a\":\"\xff\"}"), PdaProtocolError);
    EXPECT_THROW(parsePdaJson("{"), PdaProtocolError);
}

// Mutated envelopes either fail with the protocol's own error or give back exactly the message.
TEST(PdaCipher, MutatedEnvelopesFailOrOpenToTheOriginal) {
    const PdaCipher cipher(keyText());
    const PdaJson message = PdaJson::parse(kPlain);
    const PdaJson sealed = cipher.seal(message, kRequest);
    const std::string text = sealed.dump();
    const char* const members[] = {"v", "n", "c", "m"};
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_ ";
    // The fixed seed repeats the sequence of choices, but seal draws a new nonce on each run, so
    // the mutated texts differ between runs. For a wrong result, the text printed by the ASSERT
    // below is what to keep.
    std::mt19937 random(20260514);
    // Gives an index from 0 to size - 1. The size must not be zero, which would divide by zero.
    const auto pick = [&](std::size_t size) { return std::size_t(random() % size); };
    int opened = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string mutated = text;
        // Values 0 to 5 each damage the text in their own way, and 6 falls to the default, which
        // usually leaves it whole.
        switch (random() % 7) {
        case 0:
            mutated[pick(mutated.size())] ^= char(1 << pick(8));
            break;
        case 1:
            // The new length is always below the old one, so at least the closing brace is lost.
            mutated.resize(pick(mutated.size()));
            break;
        case 2: {
            PdaJson envelope = sealed;
            envelope.erase(members[pick(4)]);
            mutated = envelope.dump();
            break;
        }
        case 3: {
            const char* member = members[pick(4)];
            // The closing brace is dropped and one member is written a second time with its own
            // value, as in {"v":1, ... ,"v":1}. The repeat changes nothing, so such an envelope
            // may open.
            mutated.pop_back();
            mutated += ",\"" + std::string(member) + "\":" + sealed[member].dump() + "}";
            break;
        }
        case 4: {
            const PdaJson swaps[] = {PdaJson(),         true, 7, 1.5, PdaJson::array({"AAAA"}),
                                     PdaJson::object(), "1"};
            PdaJson envelope = sealed;
            envelope[members[pick(4)]] = swaps[pick(std::size(swaps))];
            mutated = envelope.dump();
            break;
        }
        case 5: {
            PdaJson envelope = sealed;
            // Starts at 1 to skip v, which is a number and would make the get of a string below
            // throw.
            const char* member = members[1 + pick(3)];
            std::string value = envelope[member].get<std::string>();
            const std::size_t at = pick(value.size());
            switch (random() % 3) {
            case 0:
                // The character drawn may be the one already there, in which case the envelope is
                // unchanged and opens.
                value[at] = alphabet[pick(alphabet.size())];
                break;
            case 1:
                value.erase(at, 1);
                break;
            default:
                value.insert(at, 1, alphabet[pick(alphabet.size())]);
                break;
            }
            envelope[member] = value;
            mutated = envelope.dump();
            break;
        }
        default:
            // The deep nesting is costly to build, so it is used only when the round is also a
            // multiple of 97. In other rounds this branch leaves the sealed text as it was.
            if (round % 97 == 0)
                mutated = "{\"v\":1,\"n\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
            break;
        }
        try {
            const PdaJson opened = cipher.open(parsePdaJson(QByteArray::fromStdString(mutated)), kRequest);
            ASSERT_EQ(opened, message) << mutated;
        } catch (const PdaProtocolError&) {
            // Only the protocol's own error counts as a proper refusal. An exception from the JSON
            // library would pass this handler and fail the test.
            continue;
        }
        // Outside the try block the name means the counter again, not the message opened inside
        // it.
        ++opened;
    }
    EXPECT_GT(opened, 0) << "unchanged and repeated members still open";
}

} // namespace
} // namespace norvan
