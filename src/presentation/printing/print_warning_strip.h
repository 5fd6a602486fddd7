#pragma once

#include <QWidget>

namespace norvan {

class PosAppState;

// The band that asks to look at the preparation tickets in doubt, with "Revisar" to go to
// "Impresión". Its holder shows it while `wanted` says so.
class PrintWarningStrip : public QWidget {
    Q_OBJECT

public:
    explicit PrintWarningStrip(PosAppState& state, QWidget* parent = nullptr);

    static bool wanted(const PosAppState& state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paint();

    PosAppState& m_state;
    bool m_painted = false;
    bool m_dark = false;
};

} // namespace norvan
