/*
 * Encodes bytes with libqrencode and copies the symbol into a one-bit image, without a quiet zone
 * around it.
 */
#include "services/printing/qr_modules.h"

#include <qrencode.h>

namespace norvan {

QImage qrModules(const QByteArray& data, QrLevel level) {
    if (data.isEmpty())
        return {};
    QRcode* code = QRcode_encodeData(static_cast<int>(data.size()),
                                     reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                     level == QrLevel::medium ? QR_ECLEVEL_M : QR_ECLEVEL_L);
    if (!code)
        return {};
    QImage modules(code->width, code->width, QImage::Format_Mono);
    modules.setColor(0, qRgb(255, 255, 255));
    modules.setColor(1, qRgb(0, 0, 0));
    // The symbol is stored row by row, one byte per module, and only the lowest bit says dark.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            modules.setPixel(x, y, code->data[y * code->width + x] & 1);
    // The pixels are copied by now, so the image does not depend on the freed symbol.
    QRcode_free(code);
    return modules;
}

} // namespace norvan
