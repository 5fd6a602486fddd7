/*
 * Holds what the tariffs page shows and runs its actions one after another. Edit, rule, retire and
 * restore each wrap their work in a coroutine and pass it to run(), which keeps the busy flag,
 * turns exceptions into a message and reloads the lists after success. Work that waits on a dialog
 * can outlast the model, so the wrapped actions capture copies and the store, not the model
 * itself.
 */
#include "presentation/catalogue/tariffs_page_model.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/tariff_management.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"
#include "domain/tariff_order.h"
#include "domain/tariff_rule.h"

#include <QPointer>

namespace norvan {
namespace {

QString idOf(const Json& tariff) {
    return jsonTextForm(tariff.value("id", Json()));
}

} // namespace

TariffsPageModel::TariffsPageModel(PosStore& store, Dialogs dialogs, QObject* parent)
    : QObject(parent), m_store(store), m_dialogs(std::move(dialogs)) {}

QString TariffsPageModel::ruleDescription(const Json& tariff) const {
    const std::optional<TariffRule> rule = TariffRule::fromJson(tariff.value("rule", Json()));
    if (!rule)
        return QStringLiteral("precios por artículo en Carta");
    // The rule stores its base as an id. When no active tariff has that id, the description shows
    // the id itself.
    QString baseName = rule->base;
    for (const Json& active : m_tariffs) {
        if (idOf(active) == rule->base) {
            baseName = jsonTextForm(active.value("name", Json()));
            break;
        }
    }
    return QStringLiteral("precio por regla: ") + rule->describe(baseName) +
           (rule->formats ? QString() : QStringLiteral(" (sin variantes)"));
}

QString TariffsPageModel::summary(const Json& tariff) const {
    if (idOf(tariff) == QLatin1String("barra"))
        return QStringLiteral("Tarifa base · se conserva como respaldo. Puedes renombrarla · ") +
               ruleDescription(tariff);
    return QStringLiteral("Activa · ") + ruleDescription(tariff);
}

bool TariffsPageModel::canRetire(const Json& tariff) {
    return idOf(tariff) != QLatin1String("barra");
}

// Both lists are read before either is replaced, so an exception while reading leaves the previous
// pair intact. Loading ends in either case and changed is emitted once.
void TariffsPageModel::load() {
    try {
        m_store.requirePermission(QString::fromLatin1(permission::editCatalogue));
        QList<Json> tariffs =
            CatalogueOperations(m_store).configurations(QString::fromLatin1(catalogueKind::tariff));
        QList<Json> retired = TariffManagement(m_store).retiredTariffs();
        m_tariffs = tariffsAsShown(std::move(tariffs));
        m_retired = tariffsAsShown(std::move(retired));
        m_failed = false;
    } catch (...) {
        m_failed = true;
    }
    m_loading = false;
    Q_EMIT changed();
}

// The shared path of the actions. A call made while another is running returns without doing
// anything. `action` is taken by value, so the closure lives in this coroutine's frame until its
// work is done.
QCoro::Task<void> TariffsPageModel::run(std::function<QCoro::Task<void>()> action) {
    if (m_busy)
        co_return;
    const QPointer<TariffsPageModel> self(this);
    m_busy = true;
    m_message.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = QStringLiteral("No se pudo guardar. No se ha retirado la tarifa.");
    }
    // The model may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // A dialog closed without saving also ends here as a success and reloads. load() emits changed
    // while busy is still set; the second signal below is what enables the buttons again.
    if (failure)
        m_message = failure;
    else
        load();
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> TariffsPageModel::edit(std::optional<Json> tariff) {
    // The copy keeps the dialog's function alive while its sheet is open, even if the model goes
    // away.
    const auto open = m_dialogs.edit;
    std::function<QCoro::Task<void>()> action = [open, tariff]() -> QCoro::Task<void> {
        if (open)
            co_await open(tariff);
    };
    co_await run(std::move(action));
}

QCoro::Task<void> TariffsPageModel::rule(Json tariff) {
    const auto open = m_dialogs.rule;
    const QList<Json> tariffs = m_tariffs;
    std::function<QCoro::Task<void>()> action = [open, tariff, tariffs]() -> QCoro::Task<void> {
        if (open)
            co_await open(tariff, tariffs);
    };
    co_await run(std::move(action));
}

QCoro::Task<void> TariffsPageModel::retire(Json tariff) {
    // Busy is not set while the replacement is being chosen. run() tests it again afterwards and
    // drops the retirement if another action has started meanwhile.
    if (m_busy || !m_dialogs.replacement)
        co_return;
    const QPointer<TariffsPageModel> self(this);
    const QString id = idOf(tariff);
    QList<Json> others;
    for (const Json& active : std::as_const(m_tariffs))
        if (idOf(active) != id)
            others.append(active);
    const std::optional<QString> replacement = co_await m_dialogs.replacement(tariff, others);
    if (!self || !replacement)
        co_return;
    PosStore* store = &m_store;
    const QString chosen = *replacement;
    // The operation id is made inside the action, so each confirmed retirement carries a new one.
    std::function<QCoro::Task<void>()> action = [store, id, chosen]() -> QCoro::Task<void> {
        TariffManagement(*store).retireTariff(id, chosen, newId());
        co_return;
    };
    co_await run(std::move(action));
}

QCoro::Task<void> TariffsPageModel::restore(QString id) {
    PosStore* store = &m_store;
    std::function<QCoro::Task<void>()> action = [store, id]() -> QCoro::Task<void> {
        TariffManagement(*store).restoreTariff(id);
        co_return;
    };
    co_await run(std::move(action));
}

} // namespace norvan
