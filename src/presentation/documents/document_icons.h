#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace norvan {

// The symbol of a document type ("sale", "writeOff", "refund", "factura", "albaran"), drawn in code.
QIcon documentIcon(const QString& type, const QColor& color);

} // namespace norvan
