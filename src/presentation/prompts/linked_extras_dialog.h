#pragma once

#include "presentation/prompts/linked_extras_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

// Which extras leave with the units removed from their line. Answers the units per extra line id
// (as a QVariant) or nothing.
class LinkedExtrasDialog : public Sheet {
    Q_OBJECT

public:
    // `windowHeight` bounds the list; the text scale is the application font's against the theme's.
    LinkedExtrasDialog(LinkedExtrasRequest request, int windowHeight, QWidget* parent = nullptr);

    const LinkedExtrasModel& model() const { return m_model; }

private:
    struct Row {
        OrderLine extra;
        QPushButton* less;
        QLabel* count;
        QPushButton* more;
    };
    void render();

    LinkedExtrasModel m_model;
    QList<Row> m_rows;
};

// The application font's size against the theme's 11 points.
qreal textScale();

QCoro::Task<std::optional<UnitsByLine>> showLinkedExtras(QPointer<Navigator> navigator,
                                                         LinkedExtrasRequest request);

} // namespace norvan
