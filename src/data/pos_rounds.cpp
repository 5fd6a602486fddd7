// Bar rounds.
#include "data/pos_rounds.h"

#include "data/pos_store.h"
#include "domain/json_fields.h"

namespace norvan {

namespace {

// A missing field and one that is not a string both give nullopt; an empty string still counts as
// present.
std::optional<QString> textField(const Json& details, const char* key) {
    const Json* value = jsonField(details, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

bool inOpenRound(const OrderLine& line) {
    return !line.voided && !line.negative() && line.servedLocally() && !jsonField(line.details, "roundAt") &&
           textField(line.details, "localOrderedAt");
}

} // namespace

// The first line still in an open round lends its time and name, so lines added later share that
// stamp. Without such a line a new stamp starts now, under the current actor.
LocalRequestStamp FloorOperations::localRequestStamp(const TabOrder& account) const {
    for (const OrderLine& line : account.lines) {
        if (!inOpenRound(line))
            continue;
        const std::optional<QString> by = textField(line.details, "localOrderedBy");
        // inOpenRound has already required localOrderedAt, so the optional holds a value here.
        return {*textField(line.details, "localOrderedAt"), by ? *by : m_store.requireActor().name};
    }
    return {m_store.now(), m_store.requireActor().name};
}

} // namespace norvan
