#pragma once

#include "presentation/input/terminal_flag.h"

#include <QWidget>
#include <functional>

namespace norvan {

class CalculatorPanel;

// Whether the floating calculator is to be shown over every screen; its close clears it, and so
// does the frame while nobody is signed in. False at start.
TerminalFlag& calculatorOpen();

// The calculator over the whole window: a dimmed barrier that closes it on a tap, and the panel
// centred over it, scrolling on short screens.
class CalculatorLayer : public QWidget {
    Q_OBJECT

public:
    explicit CalculatorLayer(std::function<void()> close, QWidget* parent = nullptr);

    CalculatorPanel* panel() const { return m_panel; }

private:
    CalculatorPanel* m_panel;
};

} // namespace norvan
