#pragma once

#include <QByteArray>
#include <QImage>

namespace norvan {

// The QR symbol of `data` at error correction level L and the smallest version that holds it:
// one pixel per module, index 1 (black) where the module is dark. Null when `data` is empty or
// too long for any version; callers say which of the two in their own words.
QImage qrModules(const QByteArray& data);

} // namespace norvan
