#pragma once

#include "domain/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace norvan {

// The 14 allergen labels of product details and modifier options, in display order; the stored
// value is the label itself, spelled exactly.
const QStringList& allergenLabels();
bool isAllergenLabel(const QString& text);

// Whether a happy-hour band of an article (an item of its details' "happyHours") sets the price of
// `tariffId` for `formatId` (none: the article itself) on `weekday` (1 = Monday) at `minute` after
// local midnight. Where several do, the last in the list wins. The sale prices by it and the
// catalogue's screens speak by it.
bool happyHourApplies(const Json& band, qint64 weekday, qint64 minute, const std::optional<QString>& formatId,
                      const std::string& tariffId);

} // namespace norvan
