#pragma once

#include "presentation/floor/floor_dimensions_entry.h"
#include "presentation/prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

// "Medidas exactas del dibujo": a drawing's width and height typed on a keypad or a keyboard.
// Answers the size as a QSizeF, or nothing.
class FloorDimensionsDialog : public Sheet {
    Q_OBJECT

public:
    FloorDimensionsDialog(qint64 width, qint64 height, QWidget* parent = nullptr);

    const FloorDimensionsEntry& entry() const { return m_entry; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(const QString& key);
    void accept();
    void render();

    FloorDimensionsEntry m_entry;
    QPushButton* m_fields[2] = {nullptr, nullptr};
    QLabel* m_activeLine = nullptr;
    QPushButton* m_accept = nullptr;
};

QCoro::Task<std::optional<QSizeF>> showFloorDimensions(QPointer<Navigator> navigator,
                                                       FloorDimensionsRequest request);

} // namespace norvan
