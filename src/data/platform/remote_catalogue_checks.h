#pragma once

#include "domain/json.h"

#include <string_view>
#include <vector>

namespace norvan {

// The checks that every remote catalogue or floor record passes, against the configuration
// snapshot taken in the same transaction. Each refuses with a PosException of one sentence.
class RemoteCatalogueChecks {
public:
    using Keys = std::vector<std::string_view>;

    explicit RemoteCatalogueChecks(Json snapshot) : m_snapshot(std::move(snapshot)) {}

    // An object with no key outside `allowed` and every key of `required`.
    static void exact(const Json& value, const Keys& allowed, const Keys& required = {});
    // The id of an active entry of the named snapshot list (or the empty text, when allowed).
    void ref(std::string_view list, const Json& value, bool emptyAllowed = false) const;
    // Cents from 0 to 10,000,000 per known tariff; with `complete` every tariff has its price.
    void prices(const Json& value, bool complete = false) const;
    // Up to 14 different names of the allergen list.
    static void allergy(const Json& value);
    // Up to 100 different keys of the given price map.
    static void own(const Json& value, const Json& prices);
    // The named snapshot list; empty when absent.
    const Json& rows(std::string_view name) const;

    // Whether a snapshot entry counts as active: only an `active` of 0 retires it.
    static bool isActive(const Json& entry);

private:
    Json m_snapshot;
};

} // namespace norvan
