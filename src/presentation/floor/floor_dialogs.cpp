/*
 * Ties each floor dialog to its key, so that the registry can open it from a request. Two pages
 * are wrapped here: pageAnswer shows the page and waits, and answerAs turns its QVariant into an
 * optional result.
 */
#include "presentation/floor/floor_dialogs.h"

#include "presentation/floor/floor_dimensions_dialog.h"
#include "presentation/floor/floor_item_kind_sheet.h"
#include "presentation/floor/move_units_sheet.h"
#include "presentation/floor/table_move_page.h"
#include "presentation/prompts/dialog_registry.h"

namespace norvan {

namespace {

QCoro::Task<std::optional<TableMoveResult>> askTableMove(DialogScreen screen, TableMoveRequest request) {
    const QVariant answer =
        co_await pageAnswer(screen.navigator, new TableMovePage(std::move(request), *screen.prompts),
                            QStringLiteral("table-move"));
    co_return answerAs<TableMoveResult>(answer);
}

QCoro::Task<std::optional<UnitsByLine>> askMoveUnits(QPointer<Navigator> navigator,
                                                     MoveUnitsRequest request) {
    const QVariant answer =
        co_await pageAnswer(navigator, new MoveUnitsSheet(std::move(request)), QStringLiteral("move-units"));
    co_return answerAs<UnitsByLine>(answer);
}

} // namespace

void registerFloorDialogs(DialogRegistry& registry) {
    // The registry accepts functions that start with a DialogScreen as well as with a navigator.
    registry.add(dialogKey::tableMove, askTableMove);
    registry.add(dialogKey::moveUnits, askMoveUnits);
    registry.add(dialogKey::floorDimensions, showFloorDimensions);
    registry.add(dialogKey::floorItemKind, showFloorItemKinds);
}

} // namespace norvan
