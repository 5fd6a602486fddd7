/*
 * Holds the fixed allergen wording and decides whether one happy-hour band sets a price. A band
 * counts only when weekday, minute, format and tariff all match; missing or badly typed band
 * values make it not apply.
 */
#include "domain/product_details.h"

#include "domain/json_fields.h"

#include <algorithm>

namespace norvan {

const QStringList& allergenLabels() {
    static const QStringList labels = {
        QStringLiteral("Gluten"),     QStringLiteral("Crustáceos"),
        QStringLiteral("Huevos"),     QStringLiteral("Pescado"),
        QStringLiteral("Cacahuetes"), QStringLiteral("Soja"),
        QStringLiteral("Leche"),      QStringLiteral("Frutos de cáscara"),
        QStringLiteral("Apio"),       QStringLiteral("Mostaza"),
        QStringLiteral("Sésamo"),     QStringLiteral("Sulfitos"),
        QStringLiteral("Altramuces"), QStringLiteral("Moluscos"),
    };
    return labels;
}

bool isAllergenLabel(const QString& text) {
    return allergenLabels().contains(text);
}

namespace {

// Returns a reference to one shared null value when the key is missing, so the caller can test the
// type directly and nest lookups without checking pointers.
const Json& fieldOrNull(const Json& object, const char* key) {
    static const Json none;
    const Json* found = jsonField(object, key);
    return found ? *found : none;
}

} // namespace

bool happyHourApplies(const Json& slot, qint64 weekday, qint64 minute, const std::optional<QString>& formatId,
                      const std::string& tariffId) {
    const Json& days = fieldOrNull(slot, "days");
    const bool today = days.is_array() && std::any_of(days.cbegin(), days.cend(), [weekday](const Json& day) {
                           return day.is_number_integer() && day.get<qint64>() == weekday;
                       });
    // The start minute is inside the band and the end minute outside. With 1080 to 1200, minute
    // 1080 applies and 1200 does not, so a band starting at 1200 follows without overlap.
    const Json& start = fieldOrNull(slot, "start");
    const Json& end = fieldOrNull(slot, "end");
    if (!today || !start.is_number_integer() || !end.is_number_integer() || start.get<qint64>() > minute ||
        minute >= end.get<qint64>())
        return false;
    // A band without a format fits only the article itself, and one with a format only that
    // format; neither stands in for the other.
    const Json* slotFormat = jsonField(slot, "formatId");
    const bool sameFormat = slotFormat ? formatId && jsonTextForm(*slotFormat) == *formatId : !formatId;
    const Json& price = fieldOrNull(fieldOrNull(slot, "prices"), tariffId.c_str());
    return sameFormat && price.is_number_integer();
}

} // namespace norvan
