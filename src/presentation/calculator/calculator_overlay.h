#pragma once

#include "presentation/calculator/calculator_layer.h"

#include <QObject>
#include <QPointer>

namespace norvan {

// Puts a new CalculatorLayer in the window's calculator layer while `calculatorOpen` holds and
// someone is signed in (the change of employee exists), and takes it away otherwise.
class CalculatorOverlay : public QObject {
    Q_OBJECT

public:
    // `layer` is the terminal window's calculator layer; the overlay lives with it.
    explicit CalculatorOverlay(QWidget* layer);

    CalculatorLayer* shown() const { return m_shown; }

private:
    void follow();

    QWidget* m_layer;
    QPointer<CalculatorLayer> m_shown;
};

} // namespace norvan
