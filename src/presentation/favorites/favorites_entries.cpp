/*
 * Opens the page of personal favourites over a copy of the articles and reloads the context's data
 * when the page ends. The page reaches the store through two callbacks, one that tells whether the
 * session still holds and one that writes a favourite.
 */
#include "presentation/favorites/favorites_entries.h"

#include "data/catalogue/personal_service.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/terminal_access.h"
#include "shared/service_ui/personal_favorites_page.h"
#include "shared/service_ui/service_host.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> openMyFavorites(MainContext& context, const MainScreenData& data) {
    if (!context.signedIn() || context.locked())
        co_return;
    // The context may be destroyed while the page is open, and the reference alone could not tell,
    // so this guard decides whether the reload still runs.
    const QPointer<QObject> alive(context.lifetime());
    const QString key = context.store().accessKey();
    PosStore* store = &context.store();
    PersonalFavoritesInputs inputs;
    for (const Product& product : data.products)
        inputs.products.append({product.id, product.name, product.code});
    inputs.favorites = data.favorites;
    // Someone being signed in is not enough: the access key must also be the one read at opening.
    inputs.sessionValid = [store, key] {
        return store->session().actor.has_value() && store->accessKey() == key;
    };
    inputs.setFavorite = [store](QString productId, bool favorite) -> QCoro::Task<bool> {
        PersonalService(*store).setPersonalFavorite(productId, favorite, newId());
        co_return true;
    };
    auto* page = new PersonalFavoritesPage(std::move(inputs), new FixedButtonsGap);
    QObject::connect(&TerminalAccess::instance(), &TerminalAccess::changed, page,
                     &PersonalFavoritesPage::sessionChanged);
    ServiceHost* host = &context.serviceHost();
    // With the page as context object, the connection ends with it.
    QObject::connect(page, &PersonalFavoritesPage::backRequested, page, [host, page] { host->leave(page); });
    co_await context.openPage(page);
    if (alive)
        co_await context.reload(true);
}

} // namespace norvan
