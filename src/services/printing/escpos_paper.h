#pragma once

#include "services/printing/escpos_code_page.h"

#include <QString>
#include <optional>

namespace norvan {

class PrinterDevice;

// What rendering needs to know of one raw printer.
struct EscPosPaper {
    int width = 80;   // millimetres
    int columns = 48; // characters of a line in the normal font
    int dots = 576;   // printable dots of a line
    QString codePage = QStringLiteral("cp858");
    QString cut = QStringLiteral("parcial");
    bool beep = false;
    std::optional<int> codePageNumber; // announced instead of the page's own number

    static EscPosPaper of(const PrinterDevice& device);

    // Characters are always converted with this page, whatever number is announced.
    const EscPosCodePage& page() const { return EscPosCodePage::of(codePage); }
    // The n of ESC t n.
    int announcedNumber() const { return codePageNumber.value_or(page().number); }
};

} // namespace norvan
