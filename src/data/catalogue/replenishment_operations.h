#pragma once

#include "domain/replenishment_item.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// One save of a shopping-list entry: a new one without `id`, an edit of the revision last read.
struct ReplenishmentSave {
    std::optional<QString> id{};
    std::optional<qint64> revision{};
    QString name{};
    qint64 quantity = 0;
    QString unit{};
    QString note{};
    bool priority = false;
    std::optional<QString> productId{};
    QString operationId{};
};

// Where a page of bought entries ends: the next page starts after it.
struct BoughtCursor {
    QString doneAt;
    qint64 row = 0;

    bool operator==(const BoughtCursor&) const = default;
};

// One page of bought entries, the most recently bought first.
struct BoughtPage {
    QList<ReplenishmentItem> entries;
    std::optional<BoughtCursor> next; // none when this page is the last
};

// The shopping list ("Por comprar"): a note-taking aid whose pending entries are settings rows and
// whose done ones sit in a table of their own until the pruning of working records removes them; it
// never moves stock. Every change names the revision it read, so two screens cannot overwrite each other.
class ReplenishmentOperations {
public:
    explicit ReplenishmentOperations(PosStore& store) : m_store(store) {}

    // Returns the id of the saved entry (an equal pending entry's id when the new entry repeats it).
    QString saveReplenishmentItem(const ReplenishmentSave& save);
    // Ticks an entry off (`done`) or reopens it.
    void completeReplenishmentItem(const QString& id, bool done, qint64 revision, const QString& operationId);
    // The pending entries, urgent first, then the most recently written.
    QList<ReplenishmentItem> replenishmentItems();
    // The bought entries a page at a time, the most recently bought first: until the pruning of
    // working records runs (or on a till whose copies are off) they pile up.
    BoughtPage boughtItems(const std::optional<BoughtCursor>& after, int limit);

private:
    PosStore& m_store;
};

} // namespace norvan
