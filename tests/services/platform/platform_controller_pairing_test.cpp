/*
 * Runs the pairing of a terminal with an establishment from offer to link, against a router with
 * prepared answers. createPair asks for an offer, which validPlatformPair must accept; finishPair
 * then asks for its state, shows the establishment to a reviewer and, once confirmed, ties both
 * the database and the stored secret to it. The answer has to be set before the call that uses it.
 * What the tests mostly guard is the failure side: which of the offer, the binding and the secret
 * may change when a step is refused.
 */
#include "data/store/sql.h"
#include "domain/ids.h"
#include "os/data_protection.h"
#include "platform_link_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace norvan::test {
namespace {

// 43 characters is the length an offer needs; the same code cut to 42 is refused below.
const QString kCode(43, QLatin1Char('A'));
const QString kIncomplete = QStringLiteral("Código de enlace incompleto.");
const QString kOffered = QStringLiteral("Escanea el QR desde el móvil y confirma con tu cuenta Norvan");
const QString kOtherBar = QStringLiteral(
    "Esta base pertenece a otro establecimiento. No se puede trasladar su historial a otro bar.");

// By default the address and the code agree. Passing either one by itself makes them differ, and
// an expiry is valid only in relation to the time the test uses.
Json offer(qint64 expiresAt,
           const QString& url = QStringLiteral("https://web.norvan.test/app/vantela#pair=") + kCode,
           const Json& code = kCode) {
    return Json{{"code", code}, {"url", url}, {"expiresAt", expiresAt}};
}

class PlatformPairingTest : public PlatformLinkTest {
protected:
    // Reads the fixture's clock, so that the offers expire by the same time the tests set and not
    // by the system's.
    qint64 now() const { return clock.toMSecsSinceEpoch(); }
    std::unique_ptr<PlatformController> unlinked() {
        auto controller = make();
        awaitTask(controller->initialise());
        return controller;
    }
    // Only prepares the answer to pairStatus. The pairing moves on when finishPair is called next.
    void approve(const QString& establishment, const QString& name = QStringLiteral("Bar Sol")) {
        router.answerResult(
            QStringLiteral("pairStatus"),
            Json{{"state", "active"}, {"establishmentId", establishment}, {"establishmentName", name}});
    }
    // Answers the review with `confirm` and keeps what it was shown.
    PlatformPairReviewer reviewer(bool confirm) {
        // The coroutine reads this and confirm from the lambda object and not from its own frame.
        // A co_await added before these lines would need that object to be still alive when the
        // coroutine resumes.
        return [this, confirm](PlatformPairReview review) -> QCoro::Task<bool> {
            reviews.append(review);
            co_return confirm;
        };
    }
    // The establishment written in the database itself, kept apart from the one in the secret. It
    // is empty while no link has been made.
    QString bound() { return store->setting(QStringLiteral("platform.establishmentId")); }

    QList<PlatformPairReview> reviews;
};

TEST_F(PlatformPairingTest, AnOfferMustLinkToThisCodeOnTheWebHostAndExpireWithinSixMinutes) {
    // The expiry must lie after this moment and at most 360,000 ms ahead, so at + 360,000 passes,
    // while at + 360,001 and at itself do not. Most other cases use at + 1, so that the fault they
    // name is the only reason for a refusal: the short code also appears in its address, and the
    // expiry written as text would be valid as a number.
    const qint64 at = 1'800'000'000'000;
    const QString base = QStringLiteral("https://web.norvan.test");
    const QString path = QStringLiteral("/app/vantela#pair=") + kCode;
    const struct {
        const char* name;
        Json offer;
        bool valid;
    } cases[] = {
        {"six minutes ahead", offer(at + 360'000, base + path), true},
        {"one millisecond more", offer(at + 360'001, base + path), false},
        {"expiring now", offer(at, base + path), false},
        {"port 443 written", offer(at + 1, QStringLiteral("https://web.norvan.test:443") + path), true},
        {"host in capitals", offer(at + 1, QStringLiteral("https://WEB.Norvan.test") + path), true},
        {"port 8443", offer(at + 1, QStringLiteral("https://web.norvan.test:8443") + path), false},
        {"a query", offer(at + 1, base + QStringLiteral("/app/vantela?x=1#pair=") + kCode), false},
        {"another code",
         offer(at + 1, base + QStringLiteral("/app/vantela#pair=") + QString(43, QLatin1Char('B'))), false},
        {"another host", offer(at + 1, QStringLiteral("https://otro.test") + path), false},
        {"another scheme", offer(at + 1, QStringLiteral("http://web.norvan.test") + path), false},
        {"user information", offer(at + 1, QStringLiteral("https://ana@web.norvan.test") + path), false},
        {"another path", offer(at + 1, base + QStringLiteral("/app#pair=") + kCode), false},
        {"code of 42 characters",
         offer(at + 1, base + QStringLiteral("/app/vantela#pair=") + kCode.left(42), kCode.left(42)), false},
        {"expiry as text",
         Json{{"code", kCode}, {"url", QString(base + path)}, {"expiresAt", "1800000000001"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validPlatformPair(c.offer, at, kPairingHost), c.valid);
    }
    // A build without a web host accepts no offer.
    EXPECT_FALSE(validPlatformPair(offer(at + 1, base + path), at, QString()));
}

TEST_F(PlatformPairingTest, TheOwnerGetsAnOfferAndABadOneLeavesTheEarlierInPlace) {
    auto controller = unlinked();
    // Five minutes ahead, inside the limit of six.
    const Json good = offer(now() + 300'000);
    router.answerResult(QStringLiteral("pair"), good);
    awaitTask(controller->createPair(QStringLiteral("  Barra 1 ")));
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(controller->status(), kOffered);
    EXPECT_EQ(controller->pairing(), good);
    EXPECT_EQ(router.bodies(QStringLiteral("pair")).first(), Json({{"name", "Barra 1"}}));

    // Already expired by one millisecond, so the answer is refused although its code and address
    // are right. The message changes, but the offer on show has to remain the good one.
    router.answerResult(QStringLiteral("pair"), offer(now() - 1));
    awaitTask(controller->createPair(QStringLiteral("Barra 1")));
    EXPECT_EQ(controller->message(), kIncomplete);
    EXPECT_EQ(controller->pairing(), good);

    // Neither a demo nor a training database asks the service.
    router.forget();
    store->setTrainingMode(true);
    awaitTask(controller->createPair(QStringLiteral("Barra 1")));
    store->setTrainingMode(false);
    EXPECT_EQ(controller->message(), QStringLiteral("La demo no necesita cuenta y no se conecta."));
    // The earlier requests were forgotten above, so an empty list means that this call sent
    // nothing.
    EXPECT_TRUE(router.actions().isEmpty());
}

TEST_F(PlatformPairingTest, TheLinkIsMadeOnlyOnceApprovedNamedAndConfirmed) {
    auto controller = unlinked();
    // What initialise left in the store, to prove after the cancelled review that nothing was
    // written over it.
    const std::optional<Json> unlinkedSecret = secrets->stored;

    // No approval has been prepared yet. This is a wait and not an error, and the reviewer is not
    // asked.
    awaitTask(controller->finishPair(reviewer(true), true));
    EXPECT_EQ(controller->status(), QStringLiteral("Esperando la aprobación desde Norvan Web"));

    // 81 characters is one more than a name may have, and a name of spaces counts as missing. Both
    // stop before the review, so the owner is never asked to confirm an establishment that cannot
    // be told from another.
    approve(QStringLiteral("est-B"), QString(81, QLatin1Char('n')));
    awaitTask(controller->finishPair(reviewer(true), true));
    EXPECT_EQ(controller->message(),
              QStringLiteral("Falta el nombre del establecimiento. No se enlaza ni se envían datos."));
    approve(QStringLiteral("est-B"), QStringLiteral("   "));
    awaitTask(controller->finishPair(reviewer(true), true));
    EXPECT_EQ(controller->message(),
              QStringLiteral("Falta el nombre del establecimiento. No se enlaza ni se envían datos."));
    EXPECT_TRUE(reviews.isEmpty());

    const QString longest(80, QLatin1Char('n'));
    approve(QStringLiteral("est-B"), longest);
    // The reviewer sees the name at its full 80 characters, and the true passed here arrives as
    // includeHistory. Its refusal has to leave the secret, the database and the link as they were.
    awaitTask(controller->finishPair(reviewer(false), true));
    EXPECT_EQ(controller->status(),
              QStringLiteral(
                  "Enlace cancelado. No se ha enviado el historial. Revisa el establecimiento en el móvil."));
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(reviews[0].establishmentId, QStringLiteral("est-B"));
    EXPECT_EQ(reviews[0].name, longest);
    EXPECT_TRUE(reviews[0].includeHistory);
    EXPECT_EQ(secrets->stored, unlinkedSecret);
    EXPECT_EQ(bound(), QString());
    EXPECT_FALSE(controller->linked());

    // Drops the requests made so far, so that the configuration request awaited below can come
    // only from this link.
    router.forget();
    approve(QStringLiteral("est-B"));
    awaitTask(controller->finishPair(reviewer(true), false));
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(controller->status(), QStringLiteral("Enlazado con Bar Sol"));
    EXPECT_TRUE(controller->linked());
    EXPECT_EQ((*secrets->stored)["establishmentId"], "est-B");
    EXPECT_EQ((*secrets->stored)["establishmentName"], "Bar Sol");
    EXPECT_EQ(bound(), QStringLiteral("est-B"));
    // The first synchronisation starts at once.
    ASSERT_EVENTUALLY(router.actions().contains(QStringLiteral("configuration")));
    // Checks that the synchronisation also finished, and not just that its first request went out.
    ASSERT_EVENTUALLY(controller->lastSync().has_value());
}

TEST_F(PlatformPairingTest, ADatabaseOfAnotherEstablishmentLeavesTheIdentityFileUntouched) {
    // Declared before the controller and so destroyed after it: the folder exists for as long as
    // the controller may use the identity file.
    QTemporaryDir folder;
    const QString file = platformIdentityFile(folder.path(), newId());
    auto controller =
        make(std::make_shared<FilePlatformSecretStore>(file, userDataProtection(folder.path())));
    // Ties the database to est-A before the controller starts, which makes the later approval for
    // est-B the wrong one.
    PlatformOperations(*store).connectPlatform(QStringLiteral("est-A"), QStringLiteral("t-old"), false);
    awaitTask(controller->initialise());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Kept byte for byte. The file has to be closed after this, because a QFile that is open
    // cannot be opened again, and the second opening reads from the start.
    const QByteArray before = written.readAll();
    written.close();

    approve(QStringLiteral("est-B"));
    // The reviewer would say yes, so only the check against the database can stop this link.
    awaitTask(controller->finishPair(reviewer(true), true));

    EXPECT_EQ(controller->message(), kOtherBar);
    EXPECT_FALSE(controller->linked());
    EXPECT_EQ(bound(), QStringLiteral("est-A"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), before);
}

TEST_F(PlatformPairingTest, ASecretThatCannotBeWrittenIsWrittenByTheNextPairingWithoutAStockReset) {
    auto controller = unlinked();
    // The binding is written before the secret. When the secret fails, the database already
    // belongs to est-A although the controller is not linked, and the next attempt has to cope
    // with that half-done state.
    secrets->unwritable = true;
    approve(QStringLiteral("est-A"));
    awaitTask(controller->finishPair(reviewer(true), false));
    EXPECT_EQ(controller->message(), QStringLiteral("No se puede guardar la identidad."));
    EXPECT_FALSE(controller->linked());
    EXPECT_EQ(bound(), QStringLiteral("est-A"));

    // Added between the two attempts, so that only the second could reset it. Pairing again with
    // the establishment already bound must not count as a change of establishment.
    addBucket(db(), QStringLiteral("p1"), 1000, 1000);
    secrets->unwritable = false;
    approve(QStringLiteral("est-A"));
    awaitTask(controller->finishPair(reviewer(true), false));
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_TRUE(controller->linked());
    EXPECT_EQ((*secrets->stored)["establishmentId"], "est-A");
    // The query selects the ready column and not a count, so 1 is the value the bucket still has
    // after pairing.
    EXPECT_EQ(countOf(db(), "SELECT ready FROM stockBuckets WHERE productId = 'p1'"), 1);
}

} // namespace
} // namespace norvan::test
