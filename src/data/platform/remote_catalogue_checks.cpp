/*
 * Checks parts of a remote JSON record and refuses at the first broken rule. The reference and
 * price checks compare the value with the configuration snapshot the object owns, reading its
 * lists through one accessor that answers an empty list for a missing one. The allergen and
 * own-price checks need only their arguments, so they are static. Nothing is written or changed
 * here, so the checks can run in whatever order the caller finds useful.
 */
#include "data/platform/remote_catalogue_checks.h"

#include "data/platform/remote_fields.h"
#include "domain/pos_exception.h"
#include "domain/product_details.h"

#include <algorithm>

namespace norvan {

namespace {

constexpr qint64 kRemotePriceMaximum = 10'000'000;
constexpr std::size_t kRemotePriceEntries = 100;
constexpr std::size_t kRemoteAllergens = 14;

// Compares each element with those after it, which is quadratic; both callers cap the size first,
// at 14 and 100 entries.
bool hasRepeats(const Json& list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (std::find(std::next(it), list.end(), *it) != list.end())
            return true;
    }
    return false;
}

} // namespace

void RemoteCatalogueChecks::exact(const Json& value, const Keys& allowed, const Keys& required) {
    if (!hasRemoteShape(value, allowed, required))
        refuse("Revisa los campos de la carta o sala.");
}

void RemoteCatalogueChecks::ref(std::string_view list, const Json& value, bool emptyAllowed) const {
    if (emptyAllowed && value == "")
        return;
    const Json& entries = rows(list);
    // The entry must match by id and be active, so an archived entry is refused like an unknown
    // one.
    const bool active =
        isRemoteId(value) && std::any_of(entries.begin(), entries.end(), [&](const Json& entry) {
            return remoteField(entry, "id") == value && isActive(entry);
        });
    if (!active)
        refuse("Una referencia ya no está activa. Actualiza y revisa.");
}

void RemoteCatalogueChecks::prices(const Json& value, bool complete) const {
    const Json& tariffs = rows("tariffs");
    // Archived tariffs count as known too, since `active` is not looked at.
    const auto known = [&](const std::string& id) {
        return std::any_of(tariffs.begin(), tariffs.end(),
                           [&](const Json& tariff) { return remoteField(tariff, "id") == id; });
    };
    bool valid = value.is_object() && value.size() <= kRemotePriceEntries;
    if (valid) {
        for (const auto& [id, cents] : value.items()) {
            if (!known(id) || !remoteInteger(cents, 0, kRemotePriceMaximum))
                valid = false;
        }
    }
    if (valid && complete) {
        // Archived tariffs need a price as well. With tariffs `barra` and `salon`, {"barra": 250}
        // passes a plain check but fails a complete one.
        valid = std::all_of(tariffs.begin(), tariffs.end(), [&](const Json& tariff) {
            const Json& id = remoteField(tariff, "id");
            return id.is_string() && value.contains(id.get_ref<const std::string&>());
        });
    }
    if (!valid)
        refuse("Completa los precios en céntimos de cada tarifa.");
}

void RemoteCatalogueChecks::allergy(const Json& value) {
    if (!value.is_array() || value.size() > kRemoteAllergens)
        refuse("Revisa los campos de la carta o sala.");
    const bool listed = std::all_of(value.begin(), value.end(), [](const Json& name) {
        // The string test must come first: get_ref throws on another JSON type.
        return name.is_string() && isAllergenLabel(toQString(name.get_ref<const std::string&>()));
    });
    if (!listed || hasRepeats(value))
        refuse("Selecciona los alérgenos de la lista.");
}

void RemoteCatalogueChecks::own(const Json& value, const Json& prices) {
    const bool valid =
        value.is_array() && value.size() <= kRemotePriceEntries && !hasRepeats(value) &&
        std::all_of(value.begin(), value.end(), [&](const Json& id) {
            return id.is_string() && prices.is_object() && prices.contains(id.get_ref<const std::string&>());
        });
    if (!valid)
        refuse("Revisa los campos de la carta o sala.");
}

const Json& RemoteCatalogueChecks::rows(std::string_view name) const {
    // Static, so the returned reference stays valid; otherwise it points into m_snapshot and lives
    // as long as this object.
    static const Json none = Json::array();
    const Json& list = remoteField(m_snapshot, name);
    return list.is_array() ? list : none;
}

bool RemoteCatalogueChecks::isActive(const Json& entry) {
    const WholeNumber active = jsonWholeNumber(remoteField(entry, "active"));
    return !(active.whole && active.value == 0);
}

} // namespace norvan
