#pragma once

namespace norvan {

// What the main screen's floor panel asks of the plan: show all of it, or zoom by one step.
enum class FloorViewAction { fit, zoomIn, zoomOut };

} // namespace norvan
