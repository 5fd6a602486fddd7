/*
 * Runs the service checks handed in by the host and shows each result as a card with an icon, a
 * title and a detail. The model holds the rows and the running flag, and announces both through
 * changed; the page redraws its cards from them and never edits them. The first run starts from
 * the first show event, later ones from the refresh button, and both go through refresh, which
 * ignores a call while a run is under way. Rows are replaced together when a run ends, so the
 * earlier cards stay visible until then.
 */
#include "shared/service_ui/service_diagnostics_page.h"

#include "shared/service_ui/service_panels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

QColor stateColor(DiagnosticState state) {
    switch (state) {
    case DiagnosticState::ok:
        return QColor::fromRgba(0xFF388E3C);
    case DiagnosticState::warning:
        return QColor::fromRgba(0xFFEF6C00);
    // No default label, so a compiler can warn when a new state is left out; unknown falls through
    // to the grey below.
    case DiagnosticState::unknown:
        break;
    }
    return QColor::fromRgba(0xFF616161);
}

// A check in a circle, a warning triangle or a question mark in a circle, in the state's colour.
QPixmap stateIcon(DiagnosticState state) {
    // 64 pixels at a ratio of 2 give 32 by 32 logical units, the space the shapes below are laid
    // out in.
    QPixmap pixmap(64, 64);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = stateColor(state);
    painter.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (state == DiagnosticState::warning) {
        painter.drawPolygon(QPolygonF{QPointF(16, 3), QPointF(29, 28), QPointF(3, 28)});
        painter.drawLine(QPointF(16, 12), QPointF(16, 19));
        // The round cap turns this single point into a dot as wide as the pen, 2.6 units.
        painter.drawPoint(QPointF(16, 24));
        // The triangle is complete here; the circle below belongs to the two other states.
        return pixmap;
    }
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    if (state == DiagnosticState::ok) {
        painter.drawPolyline(QPolygonF{QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22, 11.5)});
    } else {
        QFont font = painter.font();
        font.setPixelSize(17);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
    }
    return pixmap;
}

// The title carries the state in words beside the coloured icon, as in "Red · Correcto". The index
// goes into the object name, so the first card is "diagnostic-0".
QWidget* card(const ServiceDiagnostic& row, int index, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("diagnostic-%1").arg(index));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel(frame);
    icon->setPixmap(stateIcon(row.state));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    QLabel* title = serviceText(row.title + QStringLiteral(" · ") + diagnosticStateLabel(row.state), frame,
                                QStringLiteral("diagnostic-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    text->addWidget(title);
    text->addWidget(serviceText(row.detail, frame, QStringLiteral("diagnostic-detail")));
    line->addLayout(text, 1);
    return frame;
}

} // namespace

QString diagnosticStateLabel(DiagnosticState state) {
    switch (state) {
    case DiagnosticState::ok:
        return QStringLiteral("Correcto");
    case DiagnosticState::warning:
        return QStringLiteral("Revisar");
    case DiagnosticState::unknown:
        break;
    }
    return QStringLiteral("No comprobado");
}

ServiceDiagnosticsModel::ServiceDiagnosticsModel(DiagnosticChecks checks, QObject* parent)
    : QObject(parent), m_checks(std::move(checks)) {}

// A second call during a run returns at once and emits nothing. Otherwise changed is emitted
// twice, when the run starts and when its rows are in place.
QCoro::Task<void> ServiceDiagnosticsModel::refresh() {
    if (m_running)
        co_return;
    // The page may close while the checks run, taking the model with it; no member may be touched
    // after the wait until this pointer is tested.
    const QPointer<ServiceDiagnosticsModel> self(this);
    m_running = true;
    Q_EMIT changed();
    // The coroutine keeps its own copy, so the function being awaited does not depend on the
    // model's lifetime.
    const DiagnosticChecks checks = m_checks;
    QList<ServiceDiagnostic> rows;
    // Without a checks function the run counts as failed and ends in the same row as a check that
    // throws.
    bool failed = !checks;
    if (checks) {
        try {
            rows = co_await checks();
        } catch (...) {
            failed = true;
        }
    }
    if (!self)
        co_return;
    // The single row replaces the whole result, while a run that succeeds with an empty list
    // leaves no cards.
    if (failed)
        rows = {{QStringLiteral("Comprobación"),
                 QStringLiteral("No se pudo completar. No se ha cambiado ningún dato ni configuración."),
                 DiagnosticState::unknown}};
    m_rows = std::move(rows);
    // The flag drops before the signal, because the page reads it in redraw to enable the button
    // and hide the running line.
    m_running = false;
    Q_EMIT changed();
}

ServiceDiagnosticsPage::ServiceDiagnosticsPage(DiagnosticChecks checks, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_model(std::move(checks)) {
    setObjectName(QStringLiteral("service-diagnostics"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);

    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("‹"), this);
    back->setObjectName(QStringLiteral("diagnostics-back"));
    back->setAccessibleName(QStringLiteral("Volver"));
    serviceSquareButton(back);
    connect(back, &QPushButton::clicked, this, &ServiceDiagnosticsPage::backRequested);
    bar->addWidget(back);
    QLabel* title =
        serviceText(QStringLiteral("Diagnóstico de servicio"), this, QStringLiteral("diagnostics-title"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    bar->addWidget(title, 1);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("diagnostics-refresh"));
    m_refresh->setToolTip(QStringLiteral("Volver a comprobar"));
    m_refresh->setAccessibleName(QStringLiteral("Volver a comprobar"));
    m_refresh->setIcon(serviceBarIcon(false, palette().color(QPalette::ButtonText)));
    m_refresh->setIconSize(QSize(28, 28));
    serviceSquareButton(m_refresh);
    // The lambda holds the page's own model, and having the page as context ends the connection
    // with it.
    ServiceDiagnosticsModel* model = &m_model;
    connect(m_refresh, &QPushButton::clicked, this, [model] { model->refresh().then([] {}); });
    bar->addWidget(m_refresh);
    if (trailing)
        bar->addWidget(trailing);
    layout->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    // The column order is relied on by redraw: the explanation is item 0, the running line item 1,
    // and the stretch item 2 until the cards go in before it.
    m_column = new QVBoxLayout(holder);
    m_column->setSpacing(8);
    m_column->addWidget(
        serviceText(QStringLiteral("Comprobar no cambia pedidos, cobros, enlaces ni permisos. Una "
                                   "conexión local correcta no demuestra que haya Internet."),
                    holder));
    m_running = serviceText(QStringLiteral("Comprobando…"), holder, QStringLiteral("diagnostics-running"));
    m_column->addWidget(m_running);
    m_column->addStretch();
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);

    connect(&m_model, &ServiceDiagnosticsModel::changed, this, &ServiceDiagnosticsPage::redraw);
    // Draws the state before the first run: no cards, the button enabled and the running line
    // visible because m_started is still false.
    redraw();
}

void ServiceDiagnosticsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page can be shown many times, for instance after being hidden, but the automatic run
    // happens once.
    if (m_started)
        return;
    m_started = true;
    // Right after the first frame, so the page shows at once with "Comprobando…".
    ServiceDiagnosticsModel* model = &m_model;
    // A zero timer fires once control is back in the event loop, and with the page as its context
    // it does not fire if the page is destroyed first.
    QTimer::singleShot(0, this, [model] { model->refresh().then([] {}); });
}

void ServiceDiagnosticsPage::redraw() {
    m_refresh->setEnabled(!m_model.running());
    // Counting "not started" as running keeps the line in view between the first paint and the
    // start of the run.
    m_running->setVisible(m_model.running() || !m_started);
    QVBoxLayout* column = freshList(m_cards, QStringLiteral("diagnostics-cards"), 8);
    int index = 0;
    for (const ServiceDiagnostic& row : m_model.rows())
        column->addWidget(card(row, index++, m_cards));
    // Index 2 puts the cards after the running line and before the stretch, which pushes them to
    // the top.
    m_column->insertWidget(2, m_cards);
}

} // namespace norvan
