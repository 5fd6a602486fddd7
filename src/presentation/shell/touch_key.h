#pragma once

#include <QPushButton>

namespace norvan {

// An on-screen key: never takes the focus, and keeps its touch size under the window's style
// sheet, whose min-height would otherwise replace the key's minimum when it polishes the key.
class TouchKey : public QPushButton {
public:
    static constexpr int kMinimumSize = 56;

    explicit TouchKey(QWidget* parent, int height = kMinimumSize);
    QSize sizeHint() const override { return {kMinimumSize, m_height}; }
    QSize minimumSizeHint() const override { return {kMinimumSize, m_height}; }

protected:
    bool event(QEvent* event) override;

private:
    int m_height;
};

} // namespace norvan
