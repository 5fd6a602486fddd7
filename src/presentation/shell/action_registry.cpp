/*
 * Keeps the actions in one list shared by the process and hands out copies, by section or by id.
 * Registration comes first, since readers see just what has been added so far.
 */
#include "presentation/shell/action_registry.h"

#include <algorithm>
#include <stdexcept>

namespace norvan {

const QString unknownActionSentence = QStringLiteral("Esta acción no está disponible en este terminal.");

ActionRegistry& ActionRegistry::instance() {
    static ActionRegistry registry;
    return registry;
}

void ActionRegistry::add(RegisteredAction action) {
    // The same id may appear in two sections, but twice in one throws.
    if (find(action.section, action.id))
        throw std::logic_error("action registered twice: " + action.id.toStdString());
    m_actions.append(std::move(action));
}

QList<RegisteredAction> ActionRegistry::section(ActionSection section) const {
    QList<RegisteredAction> found;
    for (const RegisteredAction& action : m_actions) {
        if (action.section == section)
            found.append(action);
    }
    // Stable, so actions with equal order stay in the order they were registered.
    std::stable_sort(found.begin(), found.end(),
                     [](const RegisteredAction& a, const RegisteredAction& b) { return a.order < b.order; });
    return found;
}

std::optional<RegisteredAction> ActionRegistry::find(ActionSection section, const QString& id) const {
    for (const RegisteredAction& action : m_actions) {
        if (action.section == section && action.id == id)
            return action;
    }
    return std::nullopt;
}

} // namespace norvan
