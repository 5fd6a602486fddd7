/*
 * Ties two dialog keys to the functions that show the dialogs over a navigator.
 */
#include "presentation/catalogue/catalogue_dialogs.h"

#include "presentation/catalogue/price_option_dialog.h"
#include "presentation/catalogue/product_leave_sheet.h"
#include "presentation/prompts/dialog_registry.h"

namespace norvan {

namespace {

// The sheet's answer arrives as a QVariant; the optional lets a caller tell no answer from false.
QCoro::Task<std::optional<bool>> askProductLeave(QPointer<Navigator> navigator, ProductLeaveRequest request) {
    const QVariant answer = co_await sheetAnswer(navigator, new ProductLeaveSheet(std::move(request)));
    co_return answerAs<bool>(answer);
}

} // namespace

void registerCatalogueDialogs(DialogRegistry& registry) {
    registry.add(dialogKey::priceOption, showPriceOption);
    registry.add(dialogKey::productLeave, askProductLeave);
}

} // namespace norvan
