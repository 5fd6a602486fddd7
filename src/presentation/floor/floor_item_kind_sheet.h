#pragma once

#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

namespace norvan {

// "Añadir dibujo": one button per kind of drawing, with its icon and label. Answers the kind's key.
class FloorItemKindSheet : public Sheet {
    Q_OBJECT

public:
    explicit FloorItemKindSheet(QWidget* parent = nullptr);
};

QCoro::Task<std::optional<QString>> showFloorItemKinds(QPointer<Navigator> navigator);

} // namespace norvan
