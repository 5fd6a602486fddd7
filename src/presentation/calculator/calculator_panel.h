#pragma once

#include "presentation/calculator/calculator_engine.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;

namespace norvan {

class ElidedLabel;
class FittedLabel;

// The key of the calculator a physical key stands for; none for a key it leaves to others.
// Escape is not a calculator key: the panel closes on it.
std::optional<QString> calculatorKeyFor(const QKeyEvent& event);

// The pocket calculator's face: title and close button, the expression line over the display,
// and the keys. It takes the focus after its first frame and gives it back when it goes.
class CalculatorPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int panelWidth = 360;

    explicit CalculatorPanel(std::function<void()> close, QWidget* parent = nullptr);
    ~CalculatorPanel() override;

    void press(const QString& key);
    const CalculatorEngine& engine() const { return m_engine; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* buildHeader();
    QWidget* buildDisplay();
    QWidget* buildKeys();
    void render();

    std::function<void()> m_close;
    CalculatorEngine m_engine;
    QPointer<QWidget> m_previousFocus;
    ElidedLabel* m_expression = nullptr;
    FittedLabel* m_display = nullptr;
    bool m_shownOnce = false;
};

} // namespace norvan
