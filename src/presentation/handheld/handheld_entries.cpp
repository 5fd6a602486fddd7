/*
 * Opens the handheld server's settings page after making sure an owner's full session is active.
 * The steps run in order: refuse a second page, raise the flag, sign in if needed, check the
 * session again, then build the page and wait on it. The flag belongs to the coroutine's frame, so
 * it covers the sign-in as well as the page.
 */
#include "presentation/handheld/handheld_entries.h"

#include "data/store/pos_store.h"
#include "presentation/handheld/handheld_page_host.h"
#include "presentation/handheld/pda_page.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/main_context.h"
#include "services/handheld/pda_server.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> openPdaSettings(MainContext& context, HandheldPageHost& handheld,
                                  std::function<QCoro::Task<void>()> ownerSignIn) {
    if (handheld.pageOpen())
        co_return;
    // The main screen or the host may be destroyed while the sign-in is awaited, so both are
    // watched and checked before the references are used again.
    const QPointer<QObject> alive(context.lifetime());
    const QPointer<HandheldPageHost> service(&handheld);
    // Cleared on every way out, a failure of the sign-in included.
    const FlowFlag clear(&handheld, handheld.pageOpen());
    PosStore* store = &context.store();
    if (store->session().service || store->session().ownerWorkingAsManager())
        co_await ownerSignIn();
    if (!alive || !service)
        co_return;
    const Session& session = store->session();
    // The sign-in returns no result, so the session itself decides: a sign-in given up leaves it
    // without a full owner session and ends here with the message.
    if (!session.actor || session.actor->role != StaffRole::owner || session.service) {
        context.message(QStringLiteral("Entra en Administración con el PIN completo de la propiedad."), true);
        co_return;
    }
    PdaServer* server = &handheld.server();
    const std::function<void()> changed = [service] {
        if (service)
            service->changed();
    };
    // For checks on a machine without a private network: the server may listen on loopback too.
    PdaPageModel::Options options;
    options.testLoopback = qEnvironmentVariableIsSet("NORVAN_PDA_LOOPBACK");
    // The close callback is needed before the page exists, so it holds a shared slot that is
    // filled just after. The slot turns null once the page is destroyed, which makes a late close
    // do nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new AccessScope(
        *store, QString(), true, false,
        [store, prompts = &context.prompts(), server, changed, close, options](QWidget* parent) {
            return new PdaPage(*store, *prompts, *server, changed, close, options, TimerSource::system(),
                               parent);
        },
        close);
    co_await context.openPage(page->data());
}

} // namespace norvan
