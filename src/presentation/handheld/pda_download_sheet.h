#pragma once

#include "presentation/shell/sheet.h"

namespace norvan {

// The public download QR of the waiter app or of the kitchen app, with its link.
class PdaDownloadSheet : public Sheet {
    Q_OBJECT

public:
    explicit PdaDownloadSheet(bool kitchen, QWidget* parent = nullptr);
};

// A QR on a white square with a margin around it, as a phone's camera reads it best.
QWidget* whiteQrSquare(const QString& text, int side, int margin, const QString& id, QWidget* parent);

} // namespace norvan
