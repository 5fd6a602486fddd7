#pragma once

#include "data/catalogue/replenishment_operations.h"
#include "data/catalogue/stock_recipes.h"
#include "domain/product.h"
#include "domain/replenishment_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

// One line of "Agotados": a product, or one of its formats, that this terminal cannot sell.
struct Shortage {
    QString name;
    Product product;
    QString reason;
    QString formatId; // empty for the product itself

    bool operator==(const Shortage&) const = default;
};

// A shopping entry's title: its quantity with the unit agreeing ("1 unidad · Hielo",
// "2 cajas · Agua"). A unit typed in words the list does not know stays as typed.
QString shoppingTitle(const ReplenishmentItem& entry);

// What one load reads.
struct ReplenishmentSnapshot {
    QList<Product> products; // active, in catalogue order
    AvailabilityMap availability;
    QList<ReplenishmentItem> entries; // of the view read
    std::optional<BoughtCursor> next; // bought entries only: where the next page starts
};

// The replenishment page without widgets: what cannot be sold here and the shopping list, as the
// latest load read them under the session the page opened with; the marks, ticks and edits one
// at a time. Neither changes stock.
class ReplenishmentPageModel : public QObject {
    Q_OBJECT

public:
    // Tells the opener that the list changed (the pending count of the fixed button).
    using ChangeCallback = std::function<QCoro::Task<void>()>;
    // Reads products, availability and the entries done (true) or pending.
    using Reader = std::function<QCoro::Task<ReplenishmentSnapshot>(bool completed)>;

    // Bought entries are read this many at a time: they pile up until the pruning runs.
    static constexpr int boughtPage = 50;
    static const QString loadFailed;
    static const QString callbackFailed;

    ReplenishmentPageModel(PosStore& store, Prompts& prompts, ChangeCallback change,
                           QObject* parent = nullptr);

    // Tests read through a reader that waits.
    void setReader(Reader reader) { m_reader = std::move(reader); }

    // The session the page opened with is still the store's.
    bool allowed() const;
    const QString& accessKey() const { return m_access; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool showBought() const { return m_showBought; }
    int tab() const { return m_tab; }
    void setTab(int tab);
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    const std::optional<QString>& error() const { return m_error; }
    const QList<Product>& products() const { return m_products; }
    const QList<ReplenishmentItem>& entries() const { return m_entries; }
    // The bought view has older entries than those read.
    bool canFetchMore() const { return m_showBought && m_next.has_value(); }
    // Reads the next page of bought entries, as a list view asks when scrolled to its end.
    void fetchMore();

    // "Agotados" and "Por comprar" as the search leaves them.
    QList<Shortage> shortages() const;
    QList<ReplenishmentItem> shoppingList() const;
    // The products "Marcar agotado" offers: not marked by hand, their names holding the search.
    QList<Product> markable() const;

    QCoro::Task<void> load();
    // "Ver comprados".
    QCoro::Task<void> setShowBought(bool on);
    // "Quitar marcado manual".
    QCoro::Task<void> unmark(Product product);
    // "Marcar un artículo agotado": a product chosen, then marked by hand.
    QCoro::Task<void> markSoldOut();
    // Ticks a pending entry as bought, or puts a bought one back.
    QCoro::Task<void> complete(ReplenishmentItem entry);
    // The entry editor: an entry, a product with a proposed name, or a free entry.
    QCoro::Task<void> edit(std::optional<ReplenishmentItem> item = std::nullopt,
                           std::optional<Product> product = std::nullopt,
                           std::optional<QString> name = std::nullopt);
    // Loads again, then tells the opener.
    QCoro::Task<void> changed();

Q_SIGNALS:
    void stateChanged();

private:
    // One change at a time; a failure shows the refusal or `fallback`.
    QCoro::Task<void> change(std::function<void()> write, QString fallback);
    void setBusy(bool busy);

    PosStore& m_store;
    Prompts& m_prompts;
    ChangeCallback m_change;
    Reader m_reader;
    QString m_access;
    bool m_loading = true;
    bool m_busy = false;
    bool m_showBought = false;
    int m_tab = 0;
    quint64 m_loadNumber = 0;
    QString m_search;
    QList<Product> m_products;
    AvailabilityMap m_availability;
    QList<ReplenishmentItem> m_entries;
    std::optional<BoughtCursor> m_next;
    std::optional<QString> m_error;
};

} // namespace norvan
