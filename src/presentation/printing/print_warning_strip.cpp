/*
 * Lays a warning band with a button over a bar of its parent. wanted() answers from the current
 * jobs whether it is called for, and overlay() places it, first letting fitWidth() choose between
 * the long and the short sentence. paint() sets the colours at construction and again when a
 * palette change turns light into dark or back.
 */
#include "presentation/printing/print_warning_strip.h"

#include "data/store/pos_store.h"
#include "presentation/printing/print_jobs_model.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace norvan {

PrintWarningStrip::PrintWarningStrip(MainContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("print-warnings"));
    // A QWidget subclass does not draw a style sheet background without this attribute, and the
    // band would have no fill.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(10);
    auto* text = m_text = new QLabel(PrintJobsModel::warningText, this);
    text->setObjectName(QStringLiteral("print-warnings-text"));
    text->setWordWrap(true); // two lines at most at any width the frame allows
    row->addWidget(text, 1);
    auto* review = new QPushButton(QStringLiteral("Revisar"), this);
    m_review = review;
    review->setObjectName(QStringLiteral("print-warnings-review"));
    review->setFlat(true);
    review->setMinimumHeight(48);
    connect(review, &QPushButton::clicked, this, [this] {
        if (!m_context.busy())
            startMainFlow(m_context.goSection(QStringLiteral("Impresión")), m_context.store().databasePath());
    });
    row->addWidget(review);
    paint();
}

void PrintWarningStrip::overlay(int left, int right, int barHeight) {
    const int width = std::max(0, right - left);
    // The text must be chosen before the geometry, because the height in sizeHint() depends on it.
    fitWidth(width);
    setGeometry(left, 0, width, std::max(barHeight, sizeHint().height()));
    raise();
}

void PrintWarningStrip::fitWidth(int width) {
    const QMargins margins = layout()->contentsMargins();
    const int room =
        width - margins.left() - margins.right() - layout()->spacing() - m_review->sizeHint().width();
    // Two lines hold 2 * room, less 15% for the space lost where words wrap. With a room of 286
    // the limit is 486.2: a sentence 480 wide stays whole, one of 500 gives way to the short form.
    // A room of zero or less also gives the short form.
    const bool whole = m_text->fontMetrics().horizontalAdvance(PrintJobsModel::warningText) < 2 * room * 0.85;
    m_text->setText(whole ? PrintJobsModel::warningText : QStringLiteral("Comandas pendientes"));
    m_text->setToolTip(whole ? QString() : PrintJobsModel::warningText);
}

bool PrintWarningStrip::wanted(const MainContext& context) {
    return PrintJobsModel::hasPrintWarnings(context.data().printJobs);
}

void PrintWarningStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paint();
}

void PrintWarningStrip::paint() {
    // The theme's error container.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // m_painted lets the first call through, since m_dark starts as false and would match a light
    // theme.
    if (m_painted && dark == m_dark)
        return; // a style sheet of its own changes the palette too
    // Both are stored before setStyleSheet(), which can come back here through changeEvent(); that
    // nested call then finds nothing new and returns.
    m_painted = true;
    m_dark = dark;
    setStyleSheet(
        themed(QStringLiteral("#print-warnings { background: {errorBand}; } #print-warnings QLabel, "
                              "#print-warnings QPushButton { color: {onErrorBand}; }"),
               dark));
}

} // namespace norvan
