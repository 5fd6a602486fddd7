#pragma once

#include <QString>
#include <array>
#include <optional>

namespace norvan {

// Which units of a line a removal may touch: all of them, the ones sent to preparation, or the rest.
// Never stored; see OrderLine::removableUnits.
enum class RemovalScope { all, sent, unsent };

inline constexpr std::array<RemovalScope, 3> kRemovalScopes{RemovalScope::all, RemovalScope::sent,
                                                            RemovalScope::unsent};

QString removalScopeName(RemovalScope scope);
std::optional<RemovalScope> findRemovalScope(const QString& name);
// Throws std::invalid_argument for any other name.
RemovalScope removalScopeFromName(const QString& name);
// "RemovalScope.all", for diagnostics only.
QString debugText(RemovalScope scope);

} // namespace norvan
