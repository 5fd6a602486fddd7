/*
 * Converts removal scopes to their names and back, with `removalScopeName` as the one source of
 * spelling for both directions.
 */
#include "domain/removal_scope.h"

#include <stdexcept>

namespace norvan {

QString removalScopeName(RemovalScope scope) {
    switch (scope) {
    case RemovalScope::all:
        return QStringLiteral("all");
    case RemovalScope::sent:
        return QStringLiteral("sent");
    case RemovalScope::unsent:
        return QStringLiteral("unsent");
    }
    // Reached only by a value outside the enum, which is undefined behaviour; a new scope needs
    // its case above.
    Q_UNREACHABLE();
}

// Matching is case-sensitive, and a scope left out of `kRemovalScopes` is never found.
std::optional<RemovalScope> findRemovalScope(const QString& name) {
    for (RemovalScope scope : kRemovalScopes) {
        if (removalScopeName(scope) == name)
            return scope;
    }
    return std::nullopt;
}

RemovalScope removalScopeFromName(const QString& name) {
    if (const auto scope = findRemovalScope(name))
        return *scope;
    throw std::invalid_argument("unknown removal scope name");
}

QString debugText(RemovalScope scope) {
    return QStringLiteral("RemovalScope.") + removalScopeName(scope);
}

} // namespace norvan
