#include "presentation/calculator/calculator_overlay.h"

#include "presentation/calculator/calculator_layer.h"
#include "presentation/shell/pos_app_notifiers.h"

#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

bool signedIn() {
    return bool(PosAppNotifiers::instance().action(ScreenAction::switchEmployee));
}

} // namespace

CalculatorOverlay::CalculatorOverlay(QWidget* layer) : QObject(layer), m_layer(layer) {
    auto* fill = new QVBoxLayout(layer);
    fill->setContentsMargins(0, 0, 0, 0);
    connect(&calculatorOpen(), &TerminalFlag::changed, this, &CalculatorOverlay::follow);
    connect(&PosAppNotifiers::instance(), &PosAppNotifiers::actionChanged, this, [this](ScreenAction which) {
        if (which == ScreenAction::switchEmployee)
            follow();
    });
    follow();
}

void CalculatorOverlay::follow() {
    const bool open = calculatorOpen().value() && signedIn();
    if (open && !m_shown) {
        m_shown = new CalculatorLayer([] { calculatorOpen().set(false); }, m_layer);
        m_layer->layout()->addWidget(m_shown);
        m_layer->show();
        m_layer->raise();
    } else if (!open && m_shown) {
        // The close may come from a key of the panel itself: it goes once that tap is over.
        m_layer->hide();
        m_shown->hide();
        m_shown->deleteLater();
        m_shown = nullptr;
    }
    // Nobody signed in: the calculator does not wait for the next sign-in. Checked again after
    // the frame, since a change of employee may publish its action anew within it.
    if (calculatorOpen().value() && !signedIn()) {
        QTimer::singleShot(0, this, [] {
            if (!signedIn())
                calculatorOpen().set(false);
        });
    }
}

} // namespace norvan
