/*
 * Drives the dialog that pages through a list of articles and edits one at a time. The fixture
 * opens it on three articles and supplies the callback that stores an edited one. Calling leave(1)
 * or leave(-1) on the form's model moves along the list; with unsaved changes, a scripted true
 * saves before moving and false moves without saving. After a move the tests call settle() before
 * they look at the new form.
 */
#include "presentation/catalogue/product_browser_dialog.h"

#include "presentation/catalogue/product_dialog.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

Product browsedArticle(const char* id, const char* name) {
    Product product;
    product.id = QString::fromLatin1(id);
    product.name = QString::fromUtf8(name);
    product.family = QStringLiteral("f1");
    product.vat = 10;
    product.prices = Json{{"barra", 100}, {"salon", 100}, {"terraza", 100}};
    return product;
}

QList<Family> browsedFamilies() {
    Family family;
    family.id = QStringLiteral("f1");
    family.name = QStringLiteral("Bebidas");
    return {family};
}

struct BrowserFixture {
    // The lambda just forwards to store(), so the coroutine is a member function whose by-value
    // parameters keep the product and input alive in its own frame.
    explicit BrowserFixture(const char* initial)
        : browser(prompts,
                  {browsedArticle("a", "Caña"), browsedArticle("b", "Tercio"), browsedArticle("c", "Vino")},
                  QString::fromLatin1(initial), browsedFamilies(), {},
                  {{QStringLiteral("b"), QByteArray("old photo")}},
                  [this](Product product, ProductInput input) {
                      return store(std::move(product), std::move(input));
                  }) {}

    // Takes over the name alone and notes the id. It does nothing about photos, so a removed photo
    // that stays away on coming back is the browser's own doing.
    QCoro::Task<Product> store(Product product, ProductInput input) {
        product.name = input.name;
        stores.append(product.id);
        co_return product;
    }
    // Looked up anew on each call, since a move can replace the form and leave an older reference
    // dangling.
    ProductFormModel& form() { return browser.form()->model(); }
    bool enabled(const char* id) {
        return test::WindowProbe(*browser.form()).find<QAbstractButton>(QString::fromLatin1(id))->isEnabled();
    }
    // Waits for the browser's next form after a move.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Must stay above browser, whose constructor takes it: members are built in the order they are
    // declared.
    ScriptedPrompts prompts;
    ProductBrowserDialog browser;
    QStringList stores;
};

} // namespace

TEST(ProductBrowserDialog, TheEndsOfTheListDisableTheirButtons) {
    const struct {
        const char* initial;
        bool previous;
        bool next;
    } cases[] = {{"a", false, true}, {"b", true, true}, {"c", true, false}};
    for (const auto& each : cases) {
        BrowserFixture fixture(each.initial);
        EXPECT_EQ(fixture.enabled("product-previous"), each.previous) << each.initial;
        EXPECT_EQ(fixture.enabled("product-next"), each.next) << each.initial;
        EXPECT_EQ(fixture.form().product()->id, QString::fromLatin1(each.initial));
    }
}

TEST(ProductBrowserDialog, SavedValuesAndPhotosShowWhenComingBack) {
    BrowserFixture fixture("b");
    fixture.form().name = QStringLiteral("Tercio grande");
    fixture.form().removePhoto();
    fixture.prompts.script(true); // "Guardar y continuar"
    // Saves b at index 1, then moves to index 2, where c is shown; c is not edited, so leaving it
    // later needs no scripted answer.
    test::awaitTask(fixture.form().leave(1));
    fixture.settle();
    EXPECT_EQ(fixture.browser.index(), 2);
    EXPECT_EQ(fixture.form().product()->name, QStringLiteral("Vino"));
    EXPECT_EQ(fixture.stores, QStringList{QStringLiteral("b")});

    test::awaitTask(fixture.form().leave(-1));
    fixture.settle();
    EXPECT_EQ(fixture.form().name, QStringLiteral("Tercio grande"));
    EXPECT_FALSE(fixture.form().photo());
    EXPECT_FALSE(fixture.browser.photos().contains(QStringLiteral("b")));

    // Discarding moves on and leaves the copies as they were.
    fixture.form().name = QStringLiteral("Otro");
    fixture.prompts.script(false);
    test::awaitTask(fixture.form().leave(-1));
    fixture.settle();
    EXPECT_EQ(fixture.browser.index(), 0);
    EXPECT_EQ(fixture.browser.items().at(1).name, QStringLiteral("Tercio grande"));
    EXPECT_EQ(fixture.stores.size(), 1);
}
