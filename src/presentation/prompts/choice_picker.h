#pragma once

#include "presentation/prompts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QPushButton;
class QWidget;

namespace norvan {

// A touch-sized field that shows the option chosen and opens the options as a sheet of big rows
// (`Prompts::choose`): a desktop drop-down has rows a finger misses and turns under a scrolling
// wheel. The caller connects its `clicked` to `pickChoice`.
QPushButton* pickerButton(const QString& id, QWidget* parent);

// A chip (`sheetChip`) as wide as its whole text, never cut: for a few short choices side by side.
QPushButton* wholeChip(const QString& text, const QString& id, QWidget* parent, int height = 52);

// The options as rows with the current one marked; the index chosen, none when cancelled or when
// the current one was tapped again.
QCoro::Task<std::optional<int>> pickChoice(Prompts& prompts, QString title, QStringList options, int current);

} // namespace norvan
