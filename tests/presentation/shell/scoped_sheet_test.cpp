#include "presentation/shell/scoped_sheet.h"

#include "presentation/main/signed_in_state.h"
#include "presentation/shell/access_scope.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace norvan;

namespace {

using ScopedSheetTest = test::SignedInState;

} // namespace

// A catalogue dialog a manager left open hides under the waiter who signs in next and comes back
// as it was; its answer is the sheet's, and under the refusal Escape answers nothing.
TEST_F(ScopedSheetTest, ADialogLeftOpenHidesUnderTheNextSessionAndComesBackAsItWas) {
    signInAs(managerId);
    auto* dialog = new Sheet;
    auto* field = new QLineEdit(dialog);
    (new QVBoxLayout(dialog))->addWidget(field);
    ScopedSheet sheet(*store, QStringLiteral("editCatalogue"), dialog);
    sheet.show();
    field->setText(QStringLiteral("Sin hielo"));
    EXPECT_TRUE(dialog->isVisible());

    signInAs(waiterId);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isEnabled());
    EXPECT_FALSE(sheet.scope()->allowed());

    signInAs(managerId);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("Sin hielo"));
    dialog->finish(true);
    EXPECT_EQ(sheet.result().result(), QVariant(true));

    ScopedSheet refused(*store, QStringLiteral("editCatalogue"), new Sheet);
    refused.show();
    signInAs(waiterId);
    refused.dismiss();
    EXPECT_TRUE(refused.answered());
    EXPECT_FALSE(refused.result().result().isValid());
    EXPECT_FALSE(refused.dialog()->answered()) << "the hidden dialog was not asked";
}
