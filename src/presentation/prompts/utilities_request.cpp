/*
 * Explains why an entry is greyed, with a default sentence.
 */
#include "presentation/prompts/utilities_request.h"

namespace norvan {

QString UtilityAction::reason() const {
    return disabledReason.isEmpty() ? QStringLiteral("Abre o elige una cuenta primero") : disabledReason;
}

} // namespace norvan
