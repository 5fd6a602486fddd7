/*
 * Four coroutine flows over the terminal's own catalogue: an article's options, the sale-button
 * page, and the CSV export and import. Each first checks that the main screen is free and the user
 * may enter, and ends silently if not. Across waits on the user each holds a QPointer to the
 * context's lifetime object and tests it before touching the context again, since the main screen
 * may be destroyed meanwhile. The two editing flows reload the context at the end, while the CSV
 * flows hand their reading or writing of the store to act().
 */
#include "presentation/catalogue/catalogue_screens_entries.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/catalogue_buttons_page.h"
#include "presentation/catalogue/catalogue_csv_file.h"
#include "presentation/catalogue/catalogue_csv_preview.h"
#include "presentation/catalogue/product_details_dialog.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/route_rights.h"
#include "presentation/shell/scoped_sheet.h"
#include "services/import/catalogue_csv.h"

#include <QDir>
#include <QPointer>
#include <memory>

namespace norvan {
namespace {

FileRequest catalogueCsvRequest() {
    FileRequest request;
    request.types.append(FileTypeGroup{QStringLiteral("CSV"), {QStringLiteral("csv")}});
    return request;
}

} // namespace

QCoro::Task<void> productOptions(MainContext& context, Product product) {
    if (context.busy() || context.exiting() || !context.canOpenSheets() ||
        !context.mayOpenOrTell(RoutePlace::carta, QStringLiteral("Opciones del artículo")))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    const QVariant answer = co_await context.openSheet(
        new ScopedSheet(context.store(), QString::fromLatin1(permission::editCatalogue),
                        new ProductDetailsDialog(context.store(), context.prompts(), std::move(product))));
    // The answer is ignored on purpose: what decides the reload is whether the context still
    // exists, not how the dialog was closed.
    Q_UNUSED(answer);
    // The recipe editor may have stored even when the dialog was cancelled.
    if (self)
        co_await context.reload();
}

QCoro::Task<void> openCatalogueButtons(MainContext& context, bool families) {
    if (context.busy() || context.exiting() ||
        !context.mayOpenOrTell(RoutePlace::carta,
                               families ? QStringLiteral("Familias") : QStringLiteral("Organizar botonera")))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    // Plain pointers are taken here because the page factory below runs later and must not hold a
    // reference to this coroutine's parameters.
    PosStore* store = &context.store();
    Prompts* prompts = &context.prompts();
    // The page closes itself ("Volver", a refused access): the opener waits for it to go.
    auto page = std::make_shared<QPointer<QWidget>>();
    // The page needs this callback in its constructor, before its own pointer exists. The shared
    // QPointer solves that: it is filled after construction, and a call made earlier, or after the
    // page is gone, finds null and does nothing.
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new AccessScope(
        *store, QString::fromLatin1(permission::editCatalogue), false, false,
        [store, prompts, families, close](QWidget* parent) {
            return new CatalogueButtonsPage(*store, *prompts, families, close, parent);
        },
        close);
    // Read after the assignment above, which is what fills the shared pointer.
    QWidget* opened = page->data();
    co_await context.openPage(opened);
    if (self)
        co_await context.reload();
}

QCoro::Task<void> exportCatalogue(MainContext& context) {
    if (context.busy() || context.exiting() ||
        !context.mayOpenOrTell(RoutePlace::carta, QStringLiteral("Exportar CSV")))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    FileRequest request = catalogueCsvRequest();
    request.title = QStringLiteral("Exportar CSV");
    request.suggestedName = QStringLiteral("Norvan-carta.csv");
    const std::optional<QString> path = co_await context.prompts().saveFile(std::move(request));
    // No path means the user cancelled, so nothing is written and no message is shown.
    if (!self || !path)
        co_return;
    PosStore* store = &context.store();
    const QString target = *path;
    // The CSV text is built when the operation runs, not when the file is chosen, so the export
    // holds the catalogue as it is at that moment. The target is captured by value, as the
    // operation is moved into act().
    MainContext::Operation write = [store, target](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueCsvFile::write(target, CatalogueCsv::exportCsv(*store));
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Carta exportada en ") + QDir::toNativeSeparators(target) + u'.';
    co_await context.act(std::move(write), std::move(options));
}

QCoro::Task<void> importCatalogue(MainContext& context) {
    if (context.busy() || context.exiting() || !context.canOpenSheets() ||
        !context.mayOpenOrTell(RoutePlace::carta, QStringLiteral("Importar CSV")))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    FileRequest request = catalogueCsvRequest();
    request.title = QStringLiteral("Importar CSV");
    const std::optional<QStringList> chosen = co_await context.prompts().openFile(std::move(request));
    // Only the first chosen file is imported; an empty list counts as a cancel.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const std::optional<QString> text = co_await CatalogueCsvFile::readLater(chosen->first());
    if (!self)
        co_return;
    if (!text) {
        context.message(QStringLiteral("No se pudo leer el fichero."), true);
        co_return;
    }
    QList<CatalogueCsvRow> rows;
    // The text is parsed before any sheet opens, so a refused file ends here with its reason and
    // the import never starts. A PosException carries its own message as a QString; other
    // exceptions give what(), read as UTF-8.
    try {
        rows = CatalogueCsv::preview(context.store(), *text);
    } catch (const PosException& refusal) {
        context.message(refusal.message(), true);
        co_return;
    } catch (const std::exception& failure) {
        context.message(QString::fromUtf8(failure.what()), true);
        co_return;
    }
    const QVariant answer = co_await context.openSheet(new CatalogueCsvPreview(rows));
    // A sheet closed without a true answer leaves the store untouched.
    if (!self || !answer.toBool())
        co_return;
    PosStore* store = &context.store();
    // The import works on the same text that was previewed, not on a second reading of the file,
    // so a change on disk while the preview is open has no effect.
    const QString imported = *text;
    MainContext::Operation import = [store, imported](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueCsv::importCsv(*store, imported);
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Carta importada sin duplicados.");
    co_await context.act(std::move(import), std::move(options));
}

} // namespace norvan
