/*
 * Runs the catalogue's larger screens: an article's options, the button and family arrangement,
 * and the CSV export and import. Each method checks that the state is free and that the route is
 * allowed, waits for a dialog or page, and tests the state again before touching members. The two
 * screens reload the shared data once they close, while export and import hand their work to act
 * as an operation. Import has an extra stage, in which the rows are previewed and accepted before
 * anything is imported.
 */
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/catalogue_buttons_page.h"
#include "presentation/catalogue/catalogue_csv_file.h"
#include "presentation/catalogue/catalogue_csv_preview.h"
#include "presentation/catalogue/product_details_dialog.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/scoped_sheet.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"
#include "services/import/catalogue_csv.h"

#include <QPointer>
#include <memory>

namespace norvan {
namespace {

// Shared by export and import so that both offer the same file type.
FileRequest catalogueCsvRequest() {
    FileRequest request;
    request.types.append(FileTypeGroup{QStringLiteral("CSV"), {QStringLiteral("csv")}});
    return request;
}

} // namespace

QCoro::Task<void> PosAppState::productOptions(Product product) {
    if (m_busy || m_exiting || !m_sheetOpener ||
        !mayOpenOrTell(RoutePlace::carta, QStringLiteral("Opciones del artículo")))
        co_return;
    const QPointer<PosAppState> self(this);
    const QVariant answer = co_await m_sheetOpener(
        new ScopedSheet(m_store, QString::fromLatin1(permission::editCatalogue),
                        new ProductDetailsDialog(m_store, m_prompts, std::move(product))));
    Q_UNUSED(answer);
    // The recipe editor may have stored even when the dialog was cancelled.
    if (self)
        co_await reload();
}

QCoro::Task<void> PosAppState::openCatalogueButtons(bool families) {
    if (m_busy || m_exiting ||
        !mayOpenOrTell(RoutePlace::carta,
                       families ? QStringLiteral("Familias") : QStringLiteral("Organizar botonera")))
        co_return;
    const QPointer<PosAppState> self(this);
    PosStore* store = &m_store;
    Prompts* prompts = &m_prompts;
    // The page closes itself ("Volver", a refused access): the opener waits for it to go.
    auto page = std::make_shared<QPointer<QWidget>>();
    // The page needs this callback in its constructor, before its own pointer exists, so the
    // callback captures a shared slot that is filled afterwards. deleteLater lets the page finish
    // the handler that called it, and the slot turns null once the page is gone, so a late second
    // call does nothing.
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
    QWidget* opened = page->data();
    co_await openPage(opened);
    if (self)
        co_await reload();
}

QCoro::Task<void> PosAppState::exportCatalogue() {
    if (m_busy || m_exiting || !mayOpenOrTell(RoutePlace::carta, QStringLiteral("Exportar CSV")))
        co_return;
    const QPointer<PosAppState> self(this);
    FileRequest request = catalogueCsvRequest();
    request.suggestedName = QStringLiteral("Norvan-carta.csv");
    const std::optional<QString> path = co_await m_prompts.saveFile(std::move(request));
    // No path means the user cancelled, which ends the export without a message.
    if (!self || !path)
        co_return;
    PosStore* store = &m_store;
    const QString target = *path;
    // The CSV text is produced when the operation runs, not when the file is chosen, so it
    // reflects the store at that moment.
    Operation write = [store, target](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueCsvFile::write(target, CatalogueCsv::exportCsv(*store));
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Carta exportada.");
    co_await act(std::move(write), std::move(options));
}

QCoro::Task<void> PosAppState::importCatalogue() {
    if (m_busy || m_exiting || !m_sheetOpener ||
        !mayOpenOrTell(RoutePlace::carta, QStringLiteral("Importar CSV")))
        co_return;
    const QPointer<PosAppState> self(this);
    const std::optional<QStringList> chosen = co_await m_prompts.openFile(catalogueCsvRequest());
    // Cancelling and an empty selection end alike; when several files come back, the first one is
    // used.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const std::optional<QString> text = co_await CatalogueCsvFile::readLater(chosen->first());
    if (!self)
        co_return;
    if (!text) {
        message(QStringLiteral("No se pudo leer el fichero."), true);
        co_return;
    }
    QList<CatalogueCsvRow> rows;
    // Text that cannot be previewed stops here with its reason shown, before the sheet opens. A
    // PosException carries its own message; other standard exceptions show their what() text.
    try {
        rows = CatalogueCsv::preview(m_store, *text);
    } catch (const PosException& refusal) {
        message(refusal.message(), true);
        co_return;
    } catch (const std::exception& failure) {
        message(QString::fromUtf8(failure.what()), true);
        co_return;
    }
    const QVariant answer = co_await m_sheetOpener(new CatalogueCsvPreview(rows));
    // A sheet closed without an answer yields an invalid QVariant, which converts to false and so
    // counts as a refusal.
    if (!self || !answer.toBool())
        co_return;
    PosStore* store = &m_store;
    // The import works from the text already read, not from the previewed rows or the file.
    // Changes to the file while the preview is open have no effect.
    const QString imported = *text;
    Operation import = [store, imported](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueCsv::importCsv(*store, imported);
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Carta importada sin duplicados.");
    co_await act(std::move(import), std::move(options));
}

} // namespace norvan
