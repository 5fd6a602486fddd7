/*
 * Tracks which untyped price fields copy a leading one; the first tariff typed while others still
 * wait becomes the leader and stays so.
 */
#include "presentation/catalogue/price_followers.h"

namespace norvan {

QStringList PriceFollowers::typed(const QString& tariff) {
    m_following.removeAll(tariff);
    // With A, B and C untouched, typing A returns B and C; typing B then returns nothing, and A
    // again only C.
    if (!m_leader && !m_following.isEmpty())
        m_leader = tariff;
    return m_leader == tariff ? m_following : QStringList();
}

std::optional<QString> PriceFollowers::follows(const QString& tariff) const {
    if (!m_leader || !m_following.contains(tariff))
        return std::nullopt;
    return m_leader;
}

QString PriceFollowers::label(const QString& name, const QString& leaderName) {
    return name + QStringLiteral(" · igual que ") + leaderName;
}

} // namespace norvan
