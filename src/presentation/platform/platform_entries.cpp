/*
 * Opens the online account page for the owner and shows a failure as one sentence through the main
 * context. openOfferedUpdate puts an owner sign-in in front, then hands over to openPlatform,
 * which readies the host, builds the page through its link and passes it to the context. The
 * screen may close during a wait, so guarded pointers are tested before the work goes on.
 */
#include "presentation/platform/platform_entries.h"

#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/platform/platform_link.h"
#include "presentation/platform/platform_page_host.h"
#include "presentation/shell/main_context.h"

#include <QPointer>

namespace norvan {
namespace {

// Only a PosException carries a sentence for the user; other failures get the general one.
QString platformFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PosException& refusal) {
        return refusal.message();
    } catch (...) {
    }
    return QStringLiteral("No se pudo abrir la cuenta online. Inténtalo de nuevo.");
}

} // namespace

QCoro::Task<void> openPlatform(MainContext& context, PlatformPageHost& platform, bool updatesFirst) {
    const QPointer<QObject> alive(context.lifetime());
    const QPointer<PlatformPageHost> service(&platform);
    PosStore& store = context.store();
    std::exception_ptr failure;
    QWidget* page = nullptr;
    try {
        store.requireActor(true);
        co_await platform.ensure();
        if (!alive || !service)
            co_return;
        // The actor may have changed during the wait, so the right is asked for again.
        store.requireActor(true);
        if (!platform.link())
            throw PosException(QStringLiteral(
                "Vincula el terminal a su cuenta online antes de instalar una actualización."));
        const PlatformInstall install = [service](Json update, QString file) -> QCoro::Task<void> {
            // The page can run this step long after openPlatform has ended; throwing keeps a
            // vanished host from looking like a finished install.
            if (!service)
                throw PosException(PlatformPageHost::prepareAgain);
            co_await service->installUpdate(std::move(update), std::move(file));
        };
        page = platform.link()->page(store, *platform.controller(), updatesFirst, install);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        context.message(platformFailure(failure), true);
        co_return;
    }
    co_await context.openPage(page);
}

QCoro::Task<void> openOfferedUpdate(MainContext& context, PlatformPageHost& platform,
                                    std::function<QCoro::Task<void>()> ownerSignIn) {
    const QPointer<QObject> alive(context.lifetime());
    PosStore& store = context.store();
    if (!store.session().fullOwner())
        co_await ownerSignIn();
    // Returning from the sign-in proves nothing, so the session is asked again.
    if (alive && store.session().fullOwner())
        co_await openPlatform(context, platform, true);
}

} // namespace norvan
