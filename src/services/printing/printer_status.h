#pragma once

#include <QString>
#include <optional>

namespace norvan {

// The real-time state of a network receipt printer, as its DLE EOT replies tell it. All flags are
// false when the printer did not answer validly.
struct PrinterStatus {
    bool known = false;
    bool offline = false;
    bool coverOpen = false;
    bool paperEnd = false;
    bool paperNearEnd = false;
    bool error = false;

    // The reply bytes (0..255, or none) to DLE EOT 1 (printer), 2 (off-line cause) and 4 (paper sensor).
    static PrinterStatus parse(std::optional<int> printer, std::optional<int> offlineCause,
                               std::optional<int> paperSensor);
    // The Spanish text for the printers page and the print service's refusals.
    QString label() const;

    bool operator==(const PrinterStatus&) const = default;
};

} // namespace norvan
