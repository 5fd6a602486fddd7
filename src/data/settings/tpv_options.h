#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace norvan {

// One terminal option: the owner's switch stored as the setting "tpv." + key. The kind of the
// default (flag, integer or text) is the option's type.
struct TpvOption {
    QString key;
    QString group;
    QString label; // also quoted inside refusals
    QString help;
    Json defaultValue;
    QList<std::pair<QString, QString>> choices; // value → label, in display order; empty for free values
    std::optional<qint64> minimum;
    std::optional<qint64> maximum;
    bool prepared = false; // shown, not in effect yet, refused on write
    QString note;          // appended to the refusal of a prepared option

    bool hasChoice(const QString& value) const;
};

// The 65 options in the order screens list them; lookups take the first row of a key.
const QList<TpvOption>& tpvOptions();
const TpvOption* findTpvOption(const QString& key);

} // namespace norvan
