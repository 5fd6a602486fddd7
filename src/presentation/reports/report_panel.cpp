/*
 * Draws the service reports page from the state of ReportPanelModel. Buttons start the model's
 * tasks through start(), and each stateChanged signal makes redraw() drop the whole content and
 * build it again, so no widget is updated in place. What has to outlive a rebuild is therefore
 * kept in the model or, for the summary toggle, in m_summaryOpen. The first report is requested
 * when the panel is first shown.
 */
#include "presentation/reports/report_panel.h"

#include "data/store/pos_store.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "services/reports/report_export.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

namespace {

// Label and value share the width 3 to 2 in each row, so the columns line up although every row
// has its own layout. Plain text keeps a name with angle brackets from being read as markup.
QWidget* reportRow(const ReportLine& line, QWidget* parent, bool bold = false) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("report-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(line.label, row);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* value = new QLabel(line.value, row);
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        value->setFont(font);
    }
    layout->addWidget(label, 3);
    layout->addWidget(value, 2);
    return row;
}

QFrame* reportDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* reportHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // Scales the inherited size instead of fixing one: 10 points become 11.5.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    label->setFont(font);
    return label;
}

} // namespace

ReportPanel::ReportPanel(PosStore& store, Prompts& prompts, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_databasePath(store.databasePath()), m_close(std::move(close)) {
    setObjectName(QStringLiteral("report-panel"));
    m_model = new ReportPanelModel(store, prompts, this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 16, 24, 16);
    m_column->setSpacing(8);
    // The title's row ends where the fixed buttons begin, so they never cover it.
    auto* top = new QHBoxLayout;
    top->addWidget(sheetTitle(QStringLiteral("Informes de servicio"), this), 1);
    top->addWidget(new FixedButtonsGap(this));
    m_column->addLayout(top);
    // The first redraw() is called by hand, as no signal has come yet. It uses the model and the
    // column, so both must be set before it.
    connect(m_model, &ReportPanelModel::stateChanged, this, &ReportPanel::redraw);
    redraw();
}

// A show event comes each time the panel is hidden and shown again; m_loaded limits the automatic
// load to the first.
void ReportPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    start(m_model->load());
}

// The panel's load, pick and export tasks all pass through here, so they run under startMainFlow()
// with the same database path.
void ReportPanel::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_databasePath);
}

void ReportPanel::redraw() {
    // The old content is deleted later, not at once, because redraw() can run inside a click on
    // one of its own buttons, as with the summary toggle. That button must exist until its signal
    // has returned.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    // In a wide window the content stops at 960 and the alignment given when it is added keeps it
    // centred.
    m_content->setMaximumWidth(960);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QWidget(m_content);
    auto* flow = new FlowLayout(buttons, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Read once, so that the whole pass agrees on them. busy() is the wider state: while loading()
    // holds too, the work can be cancelled; during an export it is busy without loading and has to
    // finish.
    const bool busy = m_model->busy();
    const bool shown = m_model->report().has_value();
    struct ButtonSpec {
        QString text;
        QString id;
        bool enabled;
        std::function<void()> run;
    };
    // The functions capture only `this`, since the list is gone when this method returns;
    // connect() keeps its own copy of each. The two exports also need a report on display, while
    // the dates and the query only need the model to be idle.
    const QList<ButtonSpec> specs{
        {QStringLiteral("Desde ") + ReportExport::date(m_model->fromDate().toString(Qt::ISODate)),
         QStringLiteral("report-from"), !busy, [this] { start(m_model->pick(true)); }},
        {QStringLiteral("Hasta ") + ReportExport::date(m_model->toDate().toString(Qt::ISODate)),
         QStringLiteral("report-to"), !busy, [this] { start(m_model->pick(false)); }},
        {QStringLiteral("Consultar"), QStringLiteral("report-load"), !busy,
         [this] { start(m_model->load()); }},
        {QStringLiteral("CSV"), QStringLiteral("report-csv"), !busy && shown,
         [this] { start(m_model->exportReport(false)); }},
        {QStringLiteral("PDF"), QStringLiteral("report-pdf"), !busy && shown,
         [this] { start(m_model->exportReport(true)); }}};
    for (const ButtonSpec& spec : specs) {
        QPushButton* button = sheetButton(spec.text, spec.id, buttons);
        button->setEnabled(spec.enabled);
        connect(button, &QPushButton::clicked, this, spec.run);
        flow->addWidget(button);
    }
    column->addWidget(buttons);
    if (busy) {
        auto* progress = new QProgressBar(m_content);
        // With minimum and maximum both 0, Qt shows a moving bar without progress, which suits
        // work of unknown length.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        column->addWidget(progress);
    }
    if (m_model->loading()) {
        QPushButton* cancel =
            sheetButton(QStringLiteral("Cancelar"), QStringLiteral("report-cancel"), m_content);
        connect(cancel, &QPushButton::clicked, m_model, &ReportPanelModel::cancel);
        column->addWidget(cancel, 0, Qt::AlignLeft);
    }
    if (m_model->panelError()) {
        QLabel* error = sheetError(QStringLiteral("report-error"), m_content);
        error->setText(*m_model->panelError());
        error->show();
        column->addWidget(error);
    }
    if (m_model->savedNotice())
        column->addWidget(sheetText(*m_model->savedNotice(), QStringLiteral("report-saved"), m_content));
    if (shown) {
        column->addWidget(reportList(m_content), 1);
    } else {
        // After «Cancelar» nothing is being prepared any more.
        auto* waiting =
            new QLabel(busy ? QStringLiteral("Preparando informe…")
                            : QStringLiteral("Sin informe: elige las fechas y pulsa «Consultar»."),
                       m_content);
        waiting->setAlignment(Qt::AlignCenter);
        column->addWidget(waiting, 1);
    }
    auto* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("report-close"), m_content);
    // Leaving abandons a report still being read; an export under way finishes first.
    close->setEnabled(!busy || m_model->loading());
    // The rule that enables the button is tested again at the click, in case the model has moved
    // on since it was drawn. cancel() comes before m_close so that a load still running is
    // abandoned before the owner closes the panel; m_close may be empty.
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_model->busy() && !m_model->loading())
            return;
        m_model->cancel();
        if (m_close)
            m_close();
    });
    column->addWidget(close, 0, Qt::AlignRight);
    m_column->addWidget(m_content, 1, Qt::AlignHCenter);
}

// redraw() calls this only when the model holds a report, and the texts and lines read below are
// asked for on that footing.
QWidget* ReportPanel::reportList(QWidget* parent) {
    QScrollArea* scroll = touchList(QStringLiteral("report-list"), parent);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(4);
    auto* note = new QLabel(m_model->openDaysText(), content);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(
        reportRow({QStringLiteral("Ventas tras devoluciones"), m_model->salesAfterRefunds()}, content, true));

    auto* toggle = new QToolButton(content);
    toggle->setObjectName(QStringLiteral("report-summary"));
    toggle->setText(QStringLiteral("Resumen y comparativa"));
    toggle->setCheckable(true);
    toggle->setChecked(m_summaryOpen);
    toggle->setArrowType(m_summaryOpen ? Qt::DownArrow : Qt::RightArrow);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setMinimumHeight(48);
    // The toggle itself is replaced by redraw(), so its state is stored first and the new button
    // is checked from it.
    connect(toggle, &QToolButton::clicked, this, [this](bool open) {
        m_summaryOpen = open;
        redraw();
    });
    column->addWidget(toggle);
    if (m_summaryOpen) {
        for (const ReportLine& line : m_model->summaryLines())
            column->addWidget(reportRow(line, content));
    }
    column->addWidget(reportDivider(content));

    auto* chips = new QWidget(content);
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each click handler copies its name, as the loop's reference does not last until the click.
    // The choice goes to the model, and the chosen chip is marked when the chips are next built
    // from breakdown().
    for (const QString& name : m_model->breakdownNames()) {
        QPushButton* chip = sheetButton(name, QStringLiteral("report-breakdown"), chips);
        chip->setMinimumHeight(48); // a chip that shows its whole label
        setChipChosen(chip, name == m_model->breakdown());
        connect(chip, &QPushButton::clicked, this, [this, name] { m_model->setBreakdown(name); });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    for (const ReportLine& line : m_model->breakdownLines())
        column->addWidget(reportRow(line, content));
    if (m_model->hasUnattributed()) {
        auto* text = new QLabel(
            QStringLiteral("Hay históricos sin atribución. Se conserva el total del Z y se muestra aparte."),
            content);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addWidget(reportDivider(content));
    column->addWidget(reportHeading(QStringLiteral("IVA documentado"), content));
    for (const ReportLine& line : m_model->taxLines())
        column->addWidget(reportRow(line, content));
    column->addWidget(reportDivider(content));
    column->addWidget(reportHeading(QStringLiteral("Incidencias por importe"), content));
    for (const ReportLine& line : m_model->incidentLines())
        column->addWidget(reportRow(line, content));
    // Takes up the spare height, so the rows of a short report stay together at the top.
    column->addStretch();
    // The content was created without a parent; the scroll area becomes its owner here, once its
    // layout is complete.
    scroll->setWidget(content);
    return scroll;
}

} // namespace norvan
