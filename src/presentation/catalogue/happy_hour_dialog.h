#pragma once

#include "presentation/catalogue/happy_hour_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace norvan {

// One happy-hour band on a sheet: its target, hours, days and prices. Answers the band's compact
// JSON text, or nothing; stores nothing.
class HappyHourDialog : public Sheet {
    Q_OBJECT

public:
    HappyHourDialog(Prompts& prompts, HappyHourRequest request, QWidget* parent = nullptr);

    HappyHourModel& model() const { return *m_model; }

private:
    void redraw();
    // Said only where the band shares minutes with another one.
    void showOverlaps();
    QWidget* chipsPart();

    HappyHourModel* m_model;
    QVBoxLayout* m_partColumn;
    QWidget* m_part = nullptr;
    QLabel* m_error;
    QLabel* m_prices;
    QLabel* m_overlaps;
};

QCoro::Task<std::optional<Json>> showHappyHour(QPointer<Navigator> navigator, Prompts& prompts,
                                               HappyHourRequest request);

} // namespace norvan
