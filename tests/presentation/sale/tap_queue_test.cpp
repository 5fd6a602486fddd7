/*
 * Exercises the tap queue without a screen or a store: the fixture hands the queue hooks that
 * answer from plain fields and log what they are called with. A tap added to an idle queue starts
 * a run, which writes taps one after another through the write hook; the duringWrite callback,
 * called from inside that hook, is how a test adds taps or changes the account in mid-run. The
 * last two tests need no queue and check the free functions that decide whether a product can be
 * tapped or is sold out.
 */
#include "presentation/sale/tap_queue.h"

#include "domain/pos_exception.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The id is read as Latin-1, so ids passed here stay plain ASCII: a UTF-8 literal such as "caña"
// would come out as five characters.
Product product(const char* id, const char* details = "{}") {
    Product result;
    result.id = QString::fromLatin1(id);
    result.name = result.id;
    result.details = Json::parse(details);
    return result;
}

// The screen around the queue: one current account, a runner that reports as act does, and a
// writer that records each write and may act "during" it.
class TapQueueTest : public testing::Test {
public:
    // Also called by hand between the cases of one test, so it resets each field a case can change
    // and builds a new queue.
    void SetUp() override {
        current = TabOrder();
        current.id = QStringLiteral("o1");
        accessKey = QStringLiteral("k1");
        runs = settled = failingWrite = 0;
        duringWrite = nullptr;
        writes.clear();
        writtenTo.clear();
        notices.clear();
        TapQueueHooks hooks;
        hooks.alive = [] { return true; };
        hooks.accessKey = [this] { return accessKey; };
        hooks.current = [this] { return std::optional<TabOrder>(current); };
        hooks.run = [this](MainContext::Operation operation, ActOptions options) -> QCoro::Task<void> {
            ++runs;
            std::optional<QString> refusal;
            try {
                co_await operation(nullptr);
            } catch (const PosException& failure) {
                refusal = failure.message();
            }
            // The detail is asked for after the operation has ended, so the count it gives
            // includes the refused tap.
            if (refusal)
                notices.append(*refusal + (options.failureDetail ? options.failureDetail() : QString()));
        };
        hooks.write = [this](QueuedTap tap, const OneOffAuthorization*) -> QCoro::Task<QString> {
            // Numbers start at 1 and follow the recorded writes, so a failingWrite of 0 refuses
            // none; a refused write records nothing and leaves the number as it was.
            const int number = int(writes.size()) + 1;
            if (failingWrite == number)
                throw PosException(QStringLiteral("Artículo agotado o no disponible."));
            // Logged before the id is filled in below, so the write that opens an account reads
            // "(nueva)" and the ones after it "opened".
            writes.append((current.id.isEmpty() ? QStringLiteral("(nueva)") : current.id) + QLatin1Char(':') +
                          tap.product.id + QLatin1Char('x') + QString::number(tap.quantity));
            if (current.id.isEmpty())
                current.id = QStringLiteral("opened");
            // Copied before the callback, which may switch the current account to "o2": the write
            // still reports the account it went to.
            const QString written = current.id;
            if (duringWrite)
                duringWrite(number);
            co_return written;
        };
        hooks.written = [this](const QString& accountId, const QString&) { writtenTo.append(accountId); };
        hooks.pause = []() -> QCoro::Task<void> { co_return; };
        hooks.settle = [this]() -> QCoro::Task<void> {
            ++settled;
            co_return;
        };
        hooks.failed = [this](const QString& text) { notices.append(text); };
        queue = std::make_unique<TapQueue>(std::move(hooks));
    }

    void tapsDuringFirstWrite(QStringList ids) {
        // The ids are captured by value because the parameter is gone when the write runs. Only
        // the first write adds taps, as b's own write would otherwise queue b again without end.
        // The awaited add has to finish without waiting for the write it is called from.
        duringWrite = [this, ids](int number) {
            if (number != 1)
                return;
            for (const QString& id : ids)
                test::awaitTask(queue->add(QueuedTap{product(id.toLatin1().constData()), 1, {}, {}}));
        };
    }

    QString accessKey = QStringLiteral("k1");
    TabOrder current;
    int runs = 0;
    int settled = 0;
    int failingWrite = 0;
    std::function<void(int)> duringWrite;
    QStringList writes;
    QStringList writtenTo;
    QStringList notices;
    // Declared last so that it is destroyed first, while the fields its hooks reach through this
    // still exist.
    std::unique_ptr<TapQueue> queue;
};

TEST_F(TapQueueTest, TapsDuringAWriteAreWrittenInOrderByTheSameRun) {
    tapsDuringFirstWrite({QStringLiteral("b"), QStringLiteral("c")});
    test::awaitTask(queue->add(QueuedTap{product("a"), 2, {}, {}}));
    EXPECT_EQ(writes, (QStringList{"o1:ax2", "o1:bx1", "o1:cx1"}));
    // b and c join the run that a started, and settling happens once after the last write, not
    // once per tap.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(settled, 1);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(queue->queued(), 0);
    EXPECT_FALSE(queue->draining());
}

TEST_F(TapQueueTest, AFailedWriteDropsItAndTheTapsBehindWithOneCountLine) {
    tapsDuringFirstWrite({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    failingWrite = 2;
    test::awaitTask(queue->add(QueuedTap{product("a"), 1, {}, {}}));
    EXPECT_EQ(writes, (QStringList{"o1:ax1"}));
    // a is write 1 and b is write 2, which is refused. The count is 3 because it covers b itself
    // plus c and d, which are not tried; refusal and count arrive as one notice, and the settle
    // step is skipped.
    EXPECT_EQ(notices,
              (QStringList{"Artículo agotado o no disponible.\n3 pulsaciones sin añadir. Revisa la cuenta "
                           "antes de continuar."}));
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(queue->queued(), 0);
    EXPECT_FALSE(queue->draining());
}

TEST_F(TapQueueTest, TheFirstTapOpensAPendingAccountAndTheOthersFollowIt) {
    // The id going from empty to "opened" in the first write must not count as a change of
    // account, or b and c would be dropped as in the next test.
    current.id.clear();
    tapsDuringFirstWrite({QStringLiteral("b"), QStringLiteral("c")});
    test::awaitTask(queue->add(QueuedTap{product("a"), 1, {}, {}}));
    EXPECT_EQ(writes, (QStringList{"(nueva):ax1", "opened:bx1", "opened:cx1"}));
    EXPECT_EQ(writtenTo, (QStringList{"opened", "opened", "opened"}));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TapQueueTest, ASessionAccountOrTariffChangeStopsTheRunBeforeTheNextWrite) {
    const std::function<void(TapQueueTest&)> changes[] = {
        [](TapQueueTest& t) { t.current.tariffId = QStringLiteral("terraza"); },
        [](TapQueueTest& t) { t.current.id = QStringLiteral("o2"); },
        [](TapQueueTest& t) { t.accessKey = QStringLiteral("k2"); },
    };
    for (const auto& change : changes) {
        SetUp();
        tapsDuringFirstWrite({QStringLiteral("b")});
        // Copied because duringWrite is replaced just below: calling the field from inside its own
        // replacement would recurse without end.
        const auto taps = duringWrite;
        duringWrite = [this, taps, change](int number) {
            // b is queued first, under the same session, account and tariff as a; the change comes
            // after, so the check ahead of b's write is what stops it.
            taps(number);
            change(*this);
        };
        test::awaitTask(queue->add(QueuedTap{product("a"), 1, {}, {}}));
        EXPECT_EQ(writes, (QStringList{"o1:ax1"}));
        EXPECT_EQ(notices, (QStringList{TapQueue::changedSentence + QStringLiteral("\n") +
                                        TapQueue::unwrittenLine(1)}));
    }
}

TEST(TapCheckTest, WhileARunDrainsOnlyTapsWithoutADialogJoinIt) {
    const AvailabilityMap none;
    // A drain is busy too: the two sets differ only in the fourth flag, and that flag alone lets
    // the plain product through.
    const TapFlags draining{false, false, true, true};
    const TapFlags busy{false, false, true, false};
    struct Case {
        Product product;
        std::optional<QString> formatId;
        std::optional<qint64> askedPrice;
        TapFlags flags;
        bool tappable;
    };
    // During a drain, groups, a format not yet chosen or a price not yet asked keep a tap out.
    // Once the tap carries format f1 or the price 740 it can join, and with no flag set the
    // product with groups is tappable again.
    const Case cases[] = {
        {product("plain"), {}, {}, draining, true},
        {product("plain"), {}, {}, busy, false},
        {product("plain"), {}, {}, TapFlags{}, true},
        {product("plain"), {}, {}, TapFlags{true, false, false, false}, false},
        {product("plain"), {}, {}, TapFlags{false, true, false, false}, false},
        {product("groups", R"({"groups":["g1"]})"), {}, {}, draining, false},
        {product("groups", R"({"groups":["g1"]})"), {}, {}, TapFlags{}, true},
        {product("formats", R"({"formats":[{"id":"f1","name":"Caña"}]})"), {}, {}, draining, false},
        {product("formats", R"({"formats":[{"id":"f1","name":"Caña"}]})"),
         QStringLiteral("f1"),
         {},
         draining,
         true},
        {product("asks", R"({"askPrice":true})"), {}, {}, draining, false},
        {product("asks", R"({"askPrice":true})"), {}, 740, draining, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canTapProduct(c.product, c.formatId, c.askedPrice, c.flags, none), c.tappable)
            << c.product.id.toStdString() << " " << c.flags.busy << c.flags.draining;
}

TEST(TapCheckTest, SoldOutByFlagProductEntryOrFormatEntry) {
    // The three sources are kept apart: beer has an entry for one format only, wine one for the
    // whole product, and water no entry, just its own flag.
    AvailabilityMap availability;
    ProductAvailability beer;
    beer.formats.insert(QStringLiteral("pinta"), SaleAvailability{true, 0, QStringLiteral("Sin barril")});
    availability.insert(QStringLiteral("beer"), beer);
    ProductAvailability wine;
    wine.soldOut = true;
    availability.insert(QStringLiteral("wine"), wine);
    Product flagged = product("water");
    flagged.soldOut = true;
    EXPECT_TRUE(saleUnavailable(flagged, std::nullopt, availability));
    EXPECT_TRUE(saleUnavailable(product("wine"), std::nullopt, availability));
    // With a format only the format's entry counts.
    EXPECT_FALSE(saleUnavailable(product("wine"), QStringLiteral("copa"), availability));
    EXPECT_TRUE(saleUnavailable(product("beer"), QStringLiteral("pinta"), availability));
    // A sold-out pinta does not spread: neither another format of beer nor beer without a format
    // counts as sold out.
    EXPECT_FALSE(saleUnavailable(product("beer"), QStringLiteral("caña"), availability));
    EXPECT_FALSE(saleUnavailable(product("beer"), std::nullopt, availability));
    EXPECT_FALSE(saleUnavailable(product("tea"), std::nullopt, availability));
}

} // namespace
