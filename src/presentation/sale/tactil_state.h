#pragma once

#include <QString>
#include <optional>

namespace norvan {

// What the touch sale keeps between redraws; the main screen state holds one for its whole life,
// so pages, the typed number and the last sale survive a change of account. Nothing here is saved.
struct TactilState {
    QString buffer; // typed on the keypad: digits, one comma, at most two decimals, 9 characters
    std::optional<QString> selectedLineId;
    int familyPage = 0;  // clamped by its reader
    int productPage = 0; // clamped by its reader
    std::optional<qint64> lastSaleTotal;
    std::optional<qint64> lastSaleChange;
    bool lastSalePartial = false; // the last payment left the account open: its total is the part's
    bool negativeMode = false;
    // Bumped whenever the ticket must follow its end at the next redraw.
    int followEnd = 0;
};

} // namespace norvan
