#pragma once

#include "presentation/shell/symbol_icons.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class MainContext;

// Told when a menu or a stored button names an action this terminal has no run for.
extern const QString unknownActionSentence;

// Where an action is offered; each menu reads its own section.
enum class ActionSection {
    utilities,  // the actions catalogue ("Acciones"), by title
    more,       // the destinations of "Más", by name
    fixed,      // the fixed buttons, by name
    hub,        // the configuration hub's entries that start something, by entry id
    saleColumn, // the sale screen's action column, by key
};

// One action of the main screen, registered once by the feature that owns it.
struct RegisteredAction {
    using Text = std::function<QString(MainContext& context)>;
    using Test = std::function<bool(MainContext& context)>;
    using Run = std::function<QCoro::Task<void>(MainContext& context)>;

    QString id = {};
    ActionSection section = ActionSection::utilities;
    int order = 0;
    Text label = {}; // none: the id
    Symbol symbol = Symbol::more;
    // The staff permission the action needs, by its key; none where any signed-in employee starts
    // it and the store asks a supervisor for what the work itself needs.
    QString permission = {};
    Test visible = {}; // none: always offered
    Run run = {};
    // The catalogue's own parts: the group it is listed under, the line under its title, whether
    // it can run now (none: always) and the sentence it shows greyed.
    QString group = {};
    Text detail = {};
    Test ready = {};
    Text refusal = {};

    QString labelIn(MainContext& context) const { return label ? label(context) : id; }
    bool visibleIn(MainContext& context) const { return !visible || visible(context); }
};

// A text that does not depend on the session.
inline RegisteredAction::Text fixedText(QString text) {
    return [text](MainContext&) { return text; };
}

// Every action the menus, the fixed buttons, the hub and the sale column offer. Features add
// theirs once at start (registerScreenActions); the readers take one section in its order.
class ActionRegistry {
public:
    static ActionRegistry& instance();

    // An id is registered once per section.
    void add(RegisteredAction action);
    // The section's actions by order.
    QList<RegisteredAction> section(ActionSection section) const;
    std::optional<RegisteredAction> find(ActionSection section, const QString& id) const;
    const QList<RegisteredAction>& all() const { return m_actions; }

private:
    QList<RegisteredAction> m_actions;
};

} // namespace norvan
