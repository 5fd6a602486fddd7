#pragma once

#include "presentation/floor/floor_view_action.h"

#include <QObject>
#include <optional>

namespace norvan {

// Carries the view requests of the main screen's floor panel to its canvas. The screen owns it; the
// canvas only listens.
class FloorViewController : public QObject {
    Q_OBJECT

public:
    explicit FloorViewController(QObject* parent = nullptr);

    std::optional<FloorViewAction> action() const { return m_action; }
    // Stores the action and notifies, also when it repeats the last one: two zoom-ins zoom twice.
    void request(FloorViewAction action);

Q_SIGNALS:
    void requested(norvan::FloorViewAction action);

private:
    std::optional<FloorViewAction> m_action;
};

} // namespace norvan
