/*
 * Shows the saving and notice state as one widget holding a turning arc and a check button. The
 * state object is the single source: each change it signals runs a redraw, which picks which of
 * the two children is visible, or hides the whole widget. The arc animates itself from its own
 * show and hide events, so the redraw only sets visibility. A tap on the check opens the current
 * notice through the prompts.
 */
#include "presentation/window/terminal_feedback.h"

#include "presentation/prompts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace norvan {
namespace {

// A thin arc that turns while something is being saved.
class Spinner : public QToolButton {
public:
    explicit Spinner(QWidget* parent) : QToolButton(parent), m_timer(new QTimer(this)) {
        m_timer->setInterval(60);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // Twelve ticks of 30° at 60 ms make a full turn in about 0.72 s; the modulo keeps the
            // angle within 0 to 330.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QToolButton::showEvent(event);
        m_timer->start();
    }
    // Also reached when a parent is hidden, so no timer runs for an arc that can't be seen.
    void hideEvent(QHideEvent* event) override {
        QToolButton::hideEvent(event);
        m_timer->stop();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise: the minus sign makes
        // the 270° arc turn clockwise.
        p.drawArc(box, -m_angle * 16, 270 * 16);
    }

private:
    QTimer* m_timer;
    int m_angle = 0;
};

} // namespace

TerminalFeedback::TerminalFeedback(Prompts* prompts, QWidget* parent)
    : QWidget(parent), m_prompts(prompts), m_busy(new Spinner(this)), m_notice(new QToolButton(this)) {
    setObjectName(QStringLiteral("terminalFeedback"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_busy->setObjectName(QStringLiteral("feedbackBusy"));
    m_busy->setToolTip(QStringLiteral("Guardando…"));
    m_busy->setFixedSize(56, 56);
    m_busy->setAutoRaise(true);
    m_notice->setObjectName(QStringLiteral("feedbackNotice"));
    m_notice->setFixedSize(56, 56);
    m_notice->setIconSize(QSize(28, 28));
    m_notice->setIcon(symbolIcon(Symbol::done, themeColor(Role::running)));
    m_notice->setAutoRaise(true);
    layout->addWidget(m_busy);
    layout->addWidget(m_notice);
    // The notice is read at the tap, not when the check appeared. A failure of the prompt is
    // dropped here.
    connect(m_notice, &QToolButton::clicked, this, [this] {
        if (m_prompts && m_state.notice())
            m_prompts->inform(QStringLiteral("Aviso del TPV"), *m_state.notice(), QStringLiteral("Cerrar"))
                .then([] {}, [](const std::exception&) {});
    });
    connect(&m_state, &FeedbackState::changed, this, &TerminalFeedback::redraw);
    // No change has been signalled yet, so the first visibility is set by hand.
    redraw();
}

void TerminalFeedback::redraw() {
    const auto shown = m_state.shown();
    m_busy->setVisible(shown == FeedbackState::Shown::busy);
    m_notice->setVisible(shown == FeedbackState::Shown::notice);
    m_notice->setToolTip(m_state.notice().value_or(QString()));
    setVisible(shown != FeedbackState::Shown::nothing);
}

} // namespace norvan
