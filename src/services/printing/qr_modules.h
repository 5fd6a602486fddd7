#pragma once

#include <QByteArray>
#include <QImage>

namespace norvan {

// Error correction levels in use: L for what a PDF shows, M for what a receipt printer prints.
enum class QrLevel { low, medium };

// The QR symbol of `data` at a level and the smallest version that holds it in byte mode:
// one pixel per module, index 1 (black) where the module is dark. Null when `data` is empty or
// too long for any version; callers say which of the two in their own words.
QImage qrModules(const QByteArray& data, QrLevel level = QrLevel::low);

} // namespace norvan
