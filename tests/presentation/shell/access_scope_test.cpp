#include "data/store/pos_store_internal.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/terminal_draft_scope.h"

#include "data/store/pos_store.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

TEST(AccessScopes, ContentFollowsTheSessionAndFormsCloseAfterAChange) {
    norvan::test::TempDatabase db;
    auto store = PosStore::open(db.path());
    norvan::test::addEmployee(internal(*store).database(), QStringLiteral("owner"), StaffRole::owner);
    norvan::test::signIn(*store, QStringLiteral("owner"));
    TerminalAccess::instance().set(store->accessKey());

    QLineEdit* typed = nullptr;
    AccessScope scope(*store, {}, true, true, [&](QWidget* parent) {
        typed = new QLineEdit(parent);
        return typed;
    });
    scope.show();
    ASSERT_TRUE(scope.allowed());
    typed->setText(QStringLiteral("borrador"));

    bool closed = false;
    auto* form = new QLineEdit;
    TerminalDraftScope draft(store->accessKey(), form, [&] { closed = true; });
    draft.show();
    EXPECT_TRUE(form->isVisible());

    store->setActor(std::nullopt);
    TerminalAccess::instance().set(store->accessKey());
    EXPECT_FALSE(scope.allowed());
    EXPECT_FALSE(typed->isVisible());
    EXPECT_EQ(scope.findChild<QLabel*>(QStringLiteral("accessRestrictedText"))->text(),
              QStringLiteral(
                  "Esta pantalla necesita el PIN completo de la propiedad. El contenido permanece oculto."));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isEnabled());
    QTest::mouseClick(draft.findChild<QPushButton*>(QStringLiteral("sessionChangedClose")), Qt::LeftButton);
    EXPECT_TRUE(closed);

    norvan::test::signIn(*store, QStringLiteral("owner"));
    TerminalAccess::instance().set(store->accessKey());
    EXPECT_TRUE(typed->isVisible());
    EXPECT_EQ(typed->text(), QStringLiteral("borrador")) << "kept while hidden";
    TerminalAccess::instance().set(QString());
}

TEST(AccessScopes, PermissionRefusalNamesThePermission) {
    norvan::test::TempDatabase db;
    auto store = PosStore::open(db.path());
    EXPECT_EQ(accessDecision(*store, QStringLiteral("editCatalogue"), false).refusal,
              QStringLiteral("Tu sesión no permite «Editar carta». El contenido permanece oculto."));
    EXPECT_EQ(accessDecision(*store, QStringLiteral("sinEtiqueta"), false).refusal,
              QStringLiteral("Tu sesión no permite «sinEtiqueta». El contenido permanece oculto."));
    EXPECT_FALSE(accessDecision(*store, QStringLiteral("editCatalogue"), false).allowed);
}
