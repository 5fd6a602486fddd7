#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// Price fields nobody has typed in yet take the first price typed, until each is typed itself: a
// tariff left untouched then charges what the first one does, not nothing. A field priced by a
// tariff rule, or holding a price already stored, never follows.
class PriceFollowers {
public:
    PriceFollowers() = default;
    explicit PriceFollowers(QStringList untouched) : m_following(std::move(untouched)) {}

    // A price typed in `tariff`: it stops following, and the fields that take the same text now.
    QStringList typed(const QString& tariff);
    // The tariff whose price this one follows now; none when it has its own.
    std::optional<QString> follows(const QString& tariff) const;
    // "Salón · igual que Barra".
    static QString label(const QString& name, const QString& leaderName);

private:
    QStringList m_following;
    std::optional<QString> m_leader;
};

} // namespace norvan
