/*
 * Copies one printer's settings into a plain EscPosPaper; the values must follow the order of its
 * fields.
 */
#include "services/printing/escpos_paper.h"

#include "data/printing/printer_device.h"

namespace norvan {

EscPosPaper EscPosPaper::of(const PrinterDevice& device) {
    return EscPosPaper{device.width(), device.columns(), device.dots(),          device.codePage(),
                       device.cut(),   device.beep(),    device.codePageNumber()};
}

} // namespace norvan
