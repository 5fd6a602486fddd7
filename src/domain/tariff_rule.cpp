/*
 * Reads, writes, describes and applies a price rule. When basisPoints is set it takes precedence
 * over cents in toJson, describe and apply alike, so a rule holding both loses its cents once
 * written and read back. Equality and the hash still see both fields.
 */
#include "domain/tariff_rule.h"

#include "domain/money.h"

#include <QHash>
#include <algorithm>

namespace norvan {

std::optional<TariffRule> TariffRule::fromJson(const Json& value) {
    if (!value.is_object() || !value.contains("base") || !value["base"].is_string())
        return std::nullopt;
    TariffRule rule;
    rule.base = QString::fromStdString(value["base"].get<std::string>());
    // A missing or wrongly typed amount keeps its default instead of rejecting the rule, so a rule
    // with only a base moves the price by 0.
    if (const auto cents = value.find("cents"); cents != value.end() && cents->is_number_integer())
        rule.cents = cents->get<qint64>();
    if (const auto bp = value.find("basisPoints"); bp != value.end() && bp->is_number_integer())
        rule.basisPoints = bp->get<qint64>();
    if (const auto formats = value.find("formats"); formats != value.end() && formats->is_boolean())
        rule.formats = formats->get<bool>();
    return rule;
}

Json TariffRule::toJson() const {
    Json value = Json::object();
    value["base"] = base;
    if (basisPoints)
        value["basisPoints"] = *basisPoints;
    else
        value["cents"] = cents;
    value["formats"] = formats;
    return value;
}

QString TariffRule::describe(const QString& baseName) const {
    const qint64 amount = basisPoints.value_or(cents);
    const QString sign = amount < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ");
    if (!basisPoints) {
        QString euros = money(amount);
        if (euros.startsWith(QLatin1Char('-')))
            euros.remove(0, 1);
        return baseName + sign + euros;
    }
    // Unsigned, so the most negative value has a magnitude too.
    const quint64 magnitude = amount < 0 ? 0 - quint64(amount) : quint64(amount);
    QString percent = QString::number(magnitude / 100);
    // Basis points are hundredths of a percent: 250 splits into 2 and 50, and the trailing zero
    // goes, giving "2,5"; 205 gives "2,05".
    if (const quint64 rest = magnitude % 100; rest != 0) {
        QString digits = QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        percent += QLatin1Char(',') + digits;
    }
    return baseName + sign + percent + QStringLiteral(" %");
}

qint64 TariffRule::apply(qint64 basePrice) const {
    // Adding 5000 before dividing rounds to the nearest unit: 150 at 250 basis points is 1542500 /
    // 10000, so 154 rather than 153.
    const qint64 price =
        basisPoints ? (basePrice * (10000 + *basisPoints) + 5000) / 10000 : basePrice + cents;
    return std::max<qint64>(0, price);
}

size_t qHash(const TariffRule& rule, size_t seed) {
    return qHashMulti(seed, rule.base, rule.cents, rule.basisPoints.has_value(), rule.basisPoints.value_or(0),
                      rule.formats);
}

} // namespace norvan
