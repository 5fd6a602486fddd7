#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// The signed-in employee's own lists.
struct PersonalLists {
    QStringList favorites; // in the order they were added
    QStringList recent;    // newest first

    bool operator==(const PersonalLists&) const = default;
};

// Personal lists that follow a person (or a kitchen screen) from device to device: favourite
// products, recently sold products and quick texts for service notes. One settings row per
// identity; every write reads the whole object and writes it back, so members it does not know
// survive.
class PersonalService {
public:
    static constexpr int kMaxFavorites = 100;
    static constexpr int kMaxRecent = 20;
    static constexpr int kMaxTemplates = 12;
    static constexpr int kMaxTemplateLength = 100;

    explicit PersonalService(PosStore& store) : m_store(store) {}

    PersonalLists personalService();
    // Adds the product at the end (moving it there when already listed) or removes it.
    void setPersonalFavorite(const QString& productId, bool favorite, const QString& operationId);
    // Replaces the quick texts of the signed-in employee or, with a device, of that kitchen screen.
    void saveServiceTemplates(const QStringList& templates, const QString& operationId,
                              const std::optional<QString>& kitchenDevice = std::nullopt);

private:
    PosStore& m_store;
};

} // namespace norvan
