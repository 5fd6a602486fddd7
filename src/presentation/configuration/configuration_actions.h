#pragma once

#include "presentation/configuration/configuration_entries.h"

#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

namespace norvan {

class ActionRegistry;
class MainContext;
class PosStore;
class Prompts;

// The owner's permissions page inside its owner-only scope, its unsaved edits guarding the close.
QWidget* permissionsPage(PosStore& store, Prompts& prompts);
// The permissions page over the main screen; the data is read again after it.
QCoro::Task<void> openPermissions(MainContext& context);
// The owner's full copy to a chosen file, checked once written.
QCoro::Task<void> saveFullCopy(MainContext& context);

// The guided start-up over the main screen; its steps open the hub's entries, and `catalogue` the
// first family or article.
QCoro::Task<void> openSetupWizard(MainContext& context, std::function<QCoro::Task<void>()> catalogue);

// The guided start-up, offered once per run after a sign-in while the store asks for it.
QCoro::Task<void> offerSetupWizard(MainContext& context);

// The hub's entries that start a feature of their own, by entry id.
void registerConfigurationActions(ActionRegistry& registry);

// The hub's entries for the session on the main screen: each entry's action is the registry's of
// its id, the option pages are built over the context's store; the business panels and the
// administration sign-in come in `targets`. The table of route rights has the last word.
QList<ConfigurationEntry> configurationEntries(MainContext& context, ConfigurationTargets targets);

} // namespace norvan
