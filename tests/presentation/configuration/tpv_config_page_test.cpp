/*
 * Shows a real TpvConfigPage and clicks or searches its widgets, to check what the page adds on
 * top of the model. The page is reached through object names built from option keys and employee
 * ids, and results are read from the store, from the labels or from the notices passed to the
 * page's callback. Widgets exist after open() has waited for the model to finish loading, so it
 * comes first in each test.
 */
#include "data/settings/tpv_operations.h"
#include "presentation/configuration/tpv_config_page.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/prompts/choice_picker.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QCheckBox>
#include <QLabel>

using namespace norvan;

namespace {

class TpvConfigPageTest : public test::SignedInState {
protected:
    // Shows the page at a fixed size, so click positions have a real layout behind them, and waits
    // until loading is over.
    void open(QStringList sections, QStringList keys, bool extras = false) {
        TpvPageRequest request;
        request.sections = std::move(sections);
        request.keys = std::move(keys);
        request.showExtras = extras;
        page = std::make_unique<TpvConfigPage>(*store, prompts, request,
                                               [this](const QString& text) { notices << text; });
        page->resize(1024, 700);
        page->show();
        ASSERT_EVENTUALLY(!page->model().loading());
    }
    template <typename T> T* find(const QString& name) { return test::WindowProbe(*page).find<T>(name); }

    std::unique_ptr<TpvConfigPage> page;
    // Collects the texts the page hands to its notice callback, in order.
    QStringList notices;
};

TEST_F(TpvConfigPageTest, OneTapOnAFlagBoxOrItsRowChangesItOnce) {
    const QString key = QLatin1String(option::pedirComensales);
    open({QStringLiteral("Venta")}, {key});
    auto* box = find<QCheckBox>(QStringLiteral("option-pedirComensales-box"));
    ASSERT_NE(box, nullptr);
    // The box lies inside a row that reacts to clicks as well. If one click reached both, the flag
    // would flip twice and end up false again.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_EVENTUALLY(TpvOperations(*store).tpvBool(key));
    // Lets events still queued run, so a second flip would show in the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(TpvOperations(*store).tpvBool(key));
    // Looked up again, because saving may have replaced the row's widgets and the old pointer with
    // them.
    box = find<QCheckBox>(QStringLiteral("option-pedirComensales-box"));
    ASSERT_EVENTUALLY(box && box->isVisible() && box->isChecked());

    // Away from the box, the row saves the negation.
    auto* row = find<QWidget>(QStringLiteral("option-pedirComensales"));
    // A point near the row's corner, clear of the box. The flag is true by now, so the row has to
    // save false.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(TpvOperations(*store).tpvBool(key));
}

TEST_F(TpvConfigPageTest, ARefusalShowsAtTheTopAndAsANotice) {
    open({QStringLiteral("Venta")}, {QLatin1String(option::salonDefecto)});
    page->model().choose(QLatin1String(option::salonDefecto), QStringLiteral("no-such-zone"));
    ASSERT_EQ(notices.size(), 1);
    auto* error = find<QLabel>(QStringLiteral("tpv-config-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), notices.first());
    auto* zones = find<ChoicePicker>(QStringLiteral("option-salonDefecto-choice"));
    ASSERT_NE(zones, nullptr);
    // The picker still shows the first zone, so the refused value did not stay selected.
    EXPECT_EQ(zones->currentIndex(), 0);
}

TEST_F(TpvConfigPageTest, SecurityCardsLeaveTheOwnersAccessAlone) {
    open({TpvConfigModel::security}, {}, true);
    // The owner has no switch for being active, while the waiter has one.
    EXPECT_EQ(find<QWidget>(QStringLiteral("staff-active-") + owner.id), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("staff-active-") + waiterId), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("staff-pda-pinless-") + owner.id), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("owner-manager-access-") + owner.id), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("manager-pinless-") + managerId), nullptr);
    // Access without a PIN on the terminal is offered for the manager but not for a waiter.
    EXPECT_EQ(find<QWidget>(QStringLiteral("manager-pinless-") + waiterId), nullptr);
    // No option keys were passed, so the page holds staff cards and no option rows.
    EXPECT_EQ(test::WindowProbe(*page).all(QRegularExpression(QStringLiteral("^option-"))).size(), 0);
}

} // namespace
