#pragma once

#include "presentation/prompts/split_units_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

// Units of an account to take, line by line, with a minus and a plus per line. Answers the
// units per line id (as a QVariant) or nothing.
class SplitUnitsDialog : public Sheet {
    Q_OBJECT

public:
    explicit SplitUnitsDialog(SplitUnitsRequest request, QWidget* parent = nullptr);

    const SplitUnitsModel& model() const { return m_model; }

private:
    struct Row {
        OrderLine line;
        QPushButton* less;
        QLabel* count;
        QPushButton* more;
    };
    void render();

    SplitUnitsModel m_model;
    QList<Row> m_rows;
    QPushButton* m_confirm = nullptr;
};

QCoro::Task<std::optional<UnitsByLine>> showSplitUnits(QPointer<Navigator> navigator,
                                                       SplitUnitsRequest request);

} // namespace norvan
