/*
 * Stores a view request before signalling it, so direct slots can read it.
 */
#include "presentation/floor/floor_view_controller.h"

namespace norvan {

FloorViewController::FloorViewController(QObject* parent) : QObject(parent) {}

void FloorViewController::request(FloorViewAction action) {
    m_action = action;
    Q_EMIT requested(action);
}

} // namespace norvan
