/*
 * Binds the sale's dialog keys to the coroutines that show them. Two of these are adapters defined
 * here: they build the widget, wait for its QVariant and convert it to a typed optional, so that
 * the registry holds functions of the same style for all of them.
 */
#include "presentation/sale/sale_dialogs.h"

#include "presentation/prompts/account_notes_dialog.h"
#include "presentation/prompts/ask_price_dialog.h"
#include "presentation/prompts/dialog_registry.h"
#include "presentation/prompts/free_item_dialog.h"
#include "presentation/prompts/keep_tariff_sheet.h"
#include "presentation/prompts/linked_extras_dialog.h"
#include "presentation/prompts/quick_modifiers_dialog.h"
#include "presentation/prompts/split_units_dialog.h"
#include "presentation/sale/product_options_dialog.h"
#include "presentation/sale/utilities_dialog.h"

namespace norvan {

namespace {

// The optional keeps a "no" apart from no answer at all.
QCoro::Task<std::optional<bool>> askKeepTariff(QPointer<Navigator> navigator, KeepTariffRequest request) {
    const QVariant answer = co_await sheetAnswer(navigator, new KeepTariffSheet(std::move(request)));
    co_return answerAs<bool>(answer);
}

QCoro::Task<std::optional<int>> askUtilities(QPointer<Navigator> navigator, UtilitiesRequest request) {
    // Pushed as a page and popped before it answers: the entry runs with nothing over the screen.
    const QVariant answer =
        co_await pageAnswer(navigator, new UtilitiesDialog(std::move(request)), QStringLiteral("utilities"));
    co_return answerAs<int>(answer);
}

} // namespace

void registerSaleDialogs(DialogRegistry& registry) {
    // The functions are handed over, not called: no dialog is built until its key is asked for.
    registry.add(dialogKey::askPrice, showAskPrice);
    registry.add(dialogKey::splitUnits, showSplitUnits);
    registry.add(dialogKey::productOptions, showProductOptions);
    registry.add(dialogKey::linkedExtras, showLinkedExtras);
    registry.add(dialogKey::quickModifiers, showQuickModifiers);
    registry.add(dialogKey::freeItem, showFreeItem);
    registry.add(dialogKey::accountNotes, showAccountNotes);
    registry.add(dialogKey::keepTariff, askKeepTariff);
    registry.add(dialogKey::utilities, askUtilities);
}

} // namespace norvan
