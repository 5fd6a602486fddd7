/*
 * Opens the editor that belongs to one kind of catalogue configuration, once the user's access has
 * been checked. Tariffs get a page of their own and families the catalogue buttons screen, while
 * modifiers and destinations are picked from a list and handed to m_configEditor. The state is
 * reloaded after the tariff page closes, or after the editor reports a save.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/catalogue_screens_entries.h"
#include "presentation/catalogue/tariffs_page.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"

#include <QHash>
#include <QPointer>
#include <memory>

namespace norvan {

QCoro::Task<void> PosAppState::catalogueConfigurations(QString kind) {
    static const QHash<QString, QString> buttons{
        {QStringLiteral("tariff"), QStringLiteral("Tarifas")},
        {QStringLiteral("family"), QStringLiteral("Familias")},
        {QStringLiteral("modifier"), QStringLiteral("Modificadores")},
        {QStringLiteral("destination"), QStringLiteral("Destinos")}};
    // A kind outside the table gives an empty button name here and is turned away further down
    // with the unavailable message.
    if (m_busy || m_exiting || !mayOpenOrTell(RoutePlace::carta, buttons.value(kind)))
        co_return;
    const QPointer<PosAppState> self(this);
    PosStore* store = &m_store;
    if (kind == QLatin1String("tariff")) {
        Prompts* prompts = &m_prompts;
        // The page closes itself ("Volver", a refused access): the opener waits for it to go.
        auto page = std::make_shared<QPointer<QWidget>>();
        // Made before the page exists, so it reaches it through the shared holder filled just
        // below. deleteLater lets the page finish the event that closed it, and the QPointer makes
        // a later call do nothing.
        const std::function<void()> close = [page] {
            if (*page)
                (*page)->deleteLater();
        };
        *page = new AccessScope(
            *store, QString::fromLatin1(permission::editCatalogue), false, false,
            [store, prompts, close](QWidget* parent) {
                return new TariffsPage(*store, *prompts, close, parent);
            },
            close);
        QWidget* opened = page->data();
        co_await openPage(opened);
        // Names, colours and retired tariffs show on the sale screen and the floor.
        if (self)
            co_await reload();
        co_return;
    }
    if (kind == QLatin1String("family")) {
        co_await norvan::openCatalogueButtons(*this, true);
        co_return;
    }
    if (kind != QLatin1String("modifier") && kind != QLatin1String("destination")) {
        message(unavailableAction, true);
        co_return;
    }
    QList<Json> records;
    try {
        records = CatalogueOperations(*store).configurations(kind);
    } catch (const PosException& refusal) {
        message(refusal.message(), true);
        co_return;
    }
    ChooseRequest request;
    request.title = QStringLiteral("Editar o crear");
    request.options.append(QStringLiteral("Crear nueva opción"));
    for (const Json& record : std::as_const(records))
        request.options.append(jsonTextForm(record.value("name", Json())));
    const std::optional<int> chosen = co_await m_prompts.choose(std::move(request));
    // Option 0 creates, so the records sit at 1 to size: with 3 records, 3 is still valid and
    // means records[2], while 4 is refused.
    if (!self || !chosen || *chosen < 0 || *chosen > records.size() || !m_configEditor)
        co_return;
    const std::optional<Json> record =
        *chosen == 0 ? std::nullopt : std::optional<Json>(records[*chosen - 1]);
    const bool saved = co_await m_configEditor(kind, record);
    if (self && saved)
        co_await reload();
}

} // namespace norvan
