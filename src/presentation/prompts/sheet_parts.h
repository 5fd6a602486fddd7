#pragma once

#include "presentation/shell/sheet.h"
#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace norvan {

// The pieces every prompt sheet is built from, so that they all look alike.

// The sheet's bold title ("promptTitle").
QLabel* sheetTitle(const QString& text, QWidget* parent);
// A touch-sized button with its object name.
QPushButton* sheetButton(const QString& text, const QString& id, QWidget* parent);
QPushButton* filledSheetButton(const QString& text, const QString& id, QWidget* parent);
// "Cancelar" and the confirm button, side by side at the right.
QHBoxLayout* answerButtons(Sheet* sheet, const QString& yesLabel, std::function<void()> submit);

} // namespace norvan
