#pragma once

#include <QWidget>

namespace norvan {

class MainContext;

// The band that asks to look at the preparation tickets in doubt, with "Revisar" to go to
// "Impresión". Its holder shows it while `wanted` says so.
class PrintWarningStrip : public QWidget {
    Q_OBJECT

public:
    explicit PrintWarningStrip(MainContext& context, QWidget* parent = nullptr);

    static bool wanted(const MainContext& context);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paint();

    MainContext& m_context;
    bool m_painted = false;
    bool m_dark = false;
};

} // namespace norvan
