#pragma once

namespace norvan {

// What the document history lists, in the order of its chips.
enum class HistoryPeriod { jornada, ultimaCerrada, hoy, semana, todo, fechas };

} // namespace norvan
