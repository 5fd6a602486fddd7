/*
 * Checks the favourites model against a scripted setFavorite that logs each request as the id with
 * + or -, then may wait, throw or return false. The cases cover the search, the ticks after each
 * outcome of a save, and the guard against overlapping saves or an invalid session. The flags are
 * read as the call reaches them, so a test sets them before a toggle or while one is held.
 */
#include "shared/service_ui/personal_favorites_page.h"
#include "support/await_task.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

const QString kFailed = QStringLiteral("No se pudo guardar. Conserva tus datos y reintenta.");

class PersonalFavorites : public testing::Test {
protected:
    std::unique_ptr<PersonalFavoritesModel> make() {
        PersonalFavoritesInputs inputs;
        // Only p2 has a code, and p3 alone starts as a favourite.
        inputs.products = {{QStringLiteral("p1"), QStringLiteral("Café"), QString()},
                           {QStringLiteral("p2"), QStringLiteral("Tostada"), QStringLiteral("CA-7")},
                           {QStringLiteral("p3"), QStringLiteral("Agua"), QString()}};
        inputs.favorites = {QStringLiteral("p3")};
        inputs.sessionValid = [this] { return valid; };
        inputs.setFavorite = [this](QString id, bool on) -> QCoro::Task<bool> {
            calls.append(id + (on ? QStringLiteral("+") : QStringLiteral("-")));
            if (hold) {
                const QFuture<void> wait = held.future();
                co_await wait;
            }
            if (refuse)
                throw std::runtime_error("refused");
            co_return confirmed;
        };
        return std::make_unique<PersonalFavoritesModel>(std::move(inputs));
    }
    static QStringList names(const PersonalFavoritesModel& model) {
        QStringList shown;
        for (const FavoriteProduct& product : model.visible())
            shown.append(product.name);
        return shown;
    }

    bool valid = true;
    bool refuse = false;
    bool confirmed = true;
    bool hold = false;
    QFutureInterface<void> held;
    QStringList calls;
};

TEST_F(PersonalFavorites, SearchMatchesNameAndCodeWithoutFoldingAccents) {
    auto model = make();
    // "ca" begins Café and, with case ignored, the code CA-7 of Tostada. Agua has neither, so two
    // of the three remain.
    model->setSearch(QStringLiteral("ca"));
    EXPECT_EQ(names(*model), QStringList({QStringLiteral("Café"), QStringLiteral("Tostada")}));
    model->setSearch(QStringLiteral("cafe"));
    EXPECT_TRUE(names(*model).isEmpty());
    model->setSearch(QString());
    EXPECT_EQ(names(*model).size(), 3);
}

TEST_F(PersonalFavorites, TicksFollowOnlyWhatTheHostSaved) {
    auto model = make();
    test::awaitTask(model->toggle(QStringLiteral("p1"), true));
    EXPECT_TRUE(model->selected(QStringLiteral("p1")));
    EXPECT_FALSE(model->error());
    // p3 came in ticked through the favorites input, so this covers a removal.
    test::awaitTask(model->toggle(QStringLiteral("p3"), false));
    EXPECT_FALSE(model->selected(QStringLiteral("p3")));

    refuse = true; // the store refuses, as it does the 101st favourite
    test::awaitTask(model->toggle(QStringLiteral("p2"), true));
    EXPECT_FALSE(model->selected(QStringLiteral("p2")));
    EXPECT_EQ(model->error(), kFailed);
    EXPECT_FALSE(model->saving());

    refuse = false;
    // An answer of false is told apart from a throw: the tick stays off as well, but another
    // sentence shows.
    confirmed = false;
    test::awaitTask(model->toggle(QStringLiteral("p2"), true));
    EXPECT_FALSE(model->selected(QStringLiteral("p2")));
    EXPECT_EQ(model->error(), QStringLiteral("No se pudo guardar. Revisa la conexión y confirma cualquier "
                                             "operación pendiente."));
}

TEST_F(PersonalFavorites, OneSaveAtATimeAndNothingAfterTheSessionChanged) {
    auto model = make();
    hold = true;
    held.reportStarted();
    // A QCoro task runs at once up to its first suspension, so the save already waits at the gate
    // when saving() is read.
    QCoro::Task<void> first = model->toggle(QStringLiteral("p1"), true);
    ASSERT_TRUE(model->saving());
    test::awaitTask(model->toggle(QStringLiteral("p2"), true)); // ignored while the first saves
    valid = false;                                              // the terminal locked meanwhile
    held.reportFinished();
    test::awaitTask(std::move(first));
    // p2 never reached the call function. p1 was answered with true, yet its tick stays off
    // because the session was no longer valid when the answer came.
    EXPECT_EQ(calls, QStringList({QStringLiteral("p1+")}));
    EXPECT_FALSE(model->selected(QStringLiteral("p1")));
    EXPECT_FALSE(model->saving());

    hold = false;
    // The session is still invalid and nothing holds a call now, so an unchanged count shows that
    // toggle() checks the session before it calls.
    test::awaitTask(model->toggle(QStringLiteral("p2"), true));
    EXPECT_EQ(calls.size(), 1);
}

} // namespace
