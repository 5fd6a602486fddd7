#include "presentation/main/pos_app.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/catalogue/catalogue_config_dialog.h"
#include "presentation/catalogue/tariff_rule_dialog.h"
#include "presentation/main/main_flow.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/terminal_window.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

using test::SilentHost;

// The whole terminal with the owner signed in on "Artículos".
class CatalogueSectionTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        TerminalAccess::instance().set(store->accessKey());
        app = new PosApp(*store, window.prompts());
        window.navigator()->setHome(app);
        window.resize(1280, 800);
        window.show();
        startMainFlow(app->state().reload(), QString());
        ASSERT_EVENTUALLY_WITHIN(shown(QStringLiteral("main-frame")), 20000);
    }
    void TearDown() override {
        while (window.navigator()->sheetCount() > 0)
            window.navigator()->requestClose();
        window.navigator()->setHome(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T = QWidget> T* find(const QString& id) const { return window.findChild<T*>(id); }
    bool shown(const QString& id) const {
        QWidget* widget = find(id);
        return widget && widget->isVisible();
    }
    void click(const QString& id) {
        QAbstractButton* button = nullptr;
        ASSERT_EVENTUALLY((button = find<QAbstractButton>(id)) && button->isVisible() && button->isEnabled())
            << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString text(const QString& id) const {
        auto* label = find<QLabel>(id);
        return label ? label->text() : QString();
    }
    void openArticles() {
        startMainFlow(app->state().goSection(QStringLiteral("Artículos")), QString());
        ASSERT_EVENTUALLY(shown(QStringLiteral("catalogue-section")) && !app->state().busy());
    }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    SilentHost host;
    TerminalWindow window{host};
    QPointer<PosApp> app;
};

} // namespace

TEST_F(CatalogueSectionTest, ARuleSetOnTheTariffsPageShowsInItsSummary) {
    openArticles();
    EXPECT_TRUE(shown(QStringLiteral("import-other-pos")));
    click(QStringLiteral("catalogue-tariffs"));
    ASSERT_EVENTUALLY(shown(QStringLiteral("tariffs-page")));
    click(QStringLiteral("tariff-rule-terraza"));
    ASSERT_EVENTUALLY(shown(QStringLiteral("tariffRuleDialog")));
    click(QStringLiteral("tariff-rule-euros"));
    click(QStringLiteral("tariff-rule-quick-0,20"));
    ASSERT_EVENTUALLY(shown(QStringLiteral("tariff-rule-preview")));
    click(QStringLiteral("tariff-rule-save"));
    ASSERT_EVENTUALLY(!shown(QStringLiteral("tariffRuleDialog")) &&
                      text(QStringLiteral("tariff-summary-terraza")) ==
                          QStringLiteral("Activa · precio por regla: Barra + 0,20 €"));

    click(QStringLiteral("tariffs-back"));
    ASSERT_EVENTUALLY(!find(QStringLiteral("tariffs-page")) && !app->state().busy());
}

TEST_F(CatalogueSectionTest, ModifierGroupsAreChosenThenEdited) {
    openArticles();
    click(QStringLiteral("catalogue-modifiers"));
    ASSERT_EVENTUALLY(shown(QStringLiteral("promptOption0")));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("promptOption0"))->text(),
              QStringLiteral("Crear nueva opción"));
    click(QStringLiteral("promptOption0"));
    ASSERT_EVENTUALLY(shown(QStringLiteral("catalogueConfigDialog")));
    EXPECT_FALSE(find(QStringLiteral("config-archive")));
    click(QStringLiteral("config-add-option"));
    ASSERT_EVENTUALLY(shown(QStringLiteral("priceOptionDialog")));
    EXPECT_TRUE(find(QStringLiteral("price-salon")));
}
