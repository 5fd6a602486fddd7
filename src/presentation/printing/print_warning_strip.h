#pragma once

#include <QWidget>

class QLabel;

namespace norvan {

class MainContext;

// The band that asks to look at the preparation tickets in doubt, with "Revisar" to go to
// "Impresión". Its holder shows it while `wanted` says so.
class PrintWarningStrip : public QWidget {
    Q_OBJECT

public:
    explicit PrintWarningStrip(MainContext& context, QWidget* parent = nullptr);

    static bool wanted(const MainContext& context);
    // Takes `width`: the whole sentence where two lines hold it, else its short form with the whole
    // one as the tooltip.
    void fitWidth(int width);
    // Lies over a bar from `left` to `right` (its parent's points), at least the bar's height, over
    // whatever is there: shown, it moves nothing under the finger.
    void overlay(int left, int right, int barHeight);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paint();

    MainContext& m_context;
    QLabel* m_text = nullptr;
    QWidget* m_review = nullptr;
    bool m_painted = false;
    bool m_dark = false;
};

} // namespace norvan
