#pragma once

#include "presentation/documents/document_history_model.h"

#include <functional>

class QLabel;
class QWidget;

namespace norvan {

// The pieces the document screens share.

// A document tag: small bold text in its colour, framed in the same colour.
QLabel* documentTagLabel(const DocumentTag& tag, QWidget* parent);
// A full page's top bar: "Volver" (`backId`), the title, and the room of the fixed buttons.
QWidget* documentTopBar(const QString& title, const QString& backId, std::function<void()> back,
                        QLabel** titleLabel, QWidget* parent);

} // namespace norvan
