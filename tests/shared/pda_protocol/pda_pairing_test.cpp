/*
 * Checks three independent pieces of pairing a device: which address texts count as local, the
 * form of generated ids, and the text of the pairing code. None of them shares state with the
 * others.
 */
#include "shared/pda_protocol/pda_pairing.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace norvan {
namespace {

TEST(PdaPairing, LocalAddresses) {
    const struct {
        const char* address;
        bool loopback;
        bool expected;
    } cases[] = {
        {"10.0.0.1", false, true},
        {"172.16.0.1", false, true},
        {"172.31.255.255", false, true},
        {"192.168.1.10", false, true},
        {"172.15.0.1", false, false},
        {"172.32.0.1", false, false},
        {"192.169.0.1", false, false},
        {"8.8.8.8", false, false},
        {"localhost", false, false},
        {"localhost", true, false},
        {"127.0.0.1", false, false},
        {"127.0.0.1", true, true},
        {"::1", true, false},
        {"::ffff:10.0.0.1", true, false},
        {"10.1", false, false},
        {"010.0.0.1", false, false},
        {"10.0.0.256", false, false},
        {"10.0.0.1 ", false, false},
        {"10.0.0.", false, false},
        {"", false, false},
        {"10.0.0.0", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdaLocalAddress(QString::fromLatin1(c.address), c.loopback), c.expected)
            << c.address << " loopback " << c.loopback;
}

TEST(PdaPairing, IdsAreSixteenUrlSafeCharacters) {
    // The pattern is anchored, so a longer id that merely contains sixteen good characters does
    // not match.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{16}")));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = pdaId();
        EXPECT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(PdaPairing, TheCodeCarriesHostPortDeviceAndKeyInOrder) {
    const PdaPairing pairing{QStringLiteral("192.168.1.20"), 8787, QStringLiteral("dev-0000000001"),
                             QStringLiteral("a2V5")};
    const QString code = pairing.encode();
    ASSERT_TRUE(code.startsWith(QStringLiteral("NORVAN-PDA1:")));
    // The prefix is 12 characters long, and the rest is URL-safe base64 of compact JSON.
    const QByteArray payload = QByteArray::fromBase64(code.mid(12).toLatin1(), QByteArray::Base64UrlEncoding);
    EXPECT_EQ(payload.toStdString(),
              R"({"host":"192.168.1.20","port":8787,"device":"dev-0000000001","key":"a2V5"})");
    // Plus and slash belong to ordinary base64; the URL-safe alphabet has - and _ in their place.
    EXPECT_FALSE(code.mid(12).contains(QLatin1Char('+')));
    EXPECT_FALSE(code.mid(12).contains(QLatin1Char('/')));
}

} // namespace
} // namespace norvan
