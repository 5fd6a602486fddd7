/*
 * Shows the print jobs of the main screen's data as a column of cards and starts the flow behind
 * each button. A change of the context calls redraw(), which goes through rebuild() only when the
 * jobs or the manager session differ from those last built, and then enables or disables the
 * buttons by the context's busy state. rebuild() replaces m_content whole and refills m_actions,
 * to which card() adds its own buttons. Wording and the split of the jobs come from a
 * PrintJobsModel made for that one build.
 */
#include "presentation/printing/print_section.h"

#include "data/printing/print_job_operations.h"
#include "data/store/pos_store.h"
#include "presentation/printing/print_jobs_model.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/route_rights.h"
#include "presentation/shell/section_heading.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "services/printing/print_service.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace norvan {
PrintSection::PrintSection(MainContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("print-section"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(0);
    m_context.onChanged(this, [this] { redraw(); });
    // Draws at once instead of waiting for the next change. If nobody is signed in this does
    // nothing, and m_built stays false until a later change finds a session.
    redraw();
}

void PrintSection::redraw() {
    if (!m_context.signedIn())
        return;
    // m_built is needed for the first draw: with no jobs and no manager, the fresh members already
    // equal the data, and without the flag the heading and the empty text would not be built.
    if (!m_built || m_builtJobs != m_context.data().printJobs ||
        m_builtManager != managerSession(m_context.store()))
        rebuild();
    // Runs on every signed-in redraw, not just after a rebuild, because the busy state can change
    // while the jobs stay the same, and because newly built buttons start out enabled.
    for (QPushButton* button : std::as_const(m_actions))
        button->setEnabled(!m_context.busy());
}

void PrintSection::rebuild() {
    m_built = true;
    m_builtJobs = m_context.data().printJobs;
    m_builtManager = managerSession(m_context.store());
    // Emptied before the old content goes, since the list holds plain pointers to its buttons and
    // redraw() would otherwise reach deleted ones.
    m_actions.clear();
    if (m_content) {
        m_column->removeWidget(m_content);
        // Deletion waits for the event loop, so a rebuild reached from a click on one of these
        // buttons does not destroy the button while its handler is still running.
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PosStore& store = m_context.store();
    // One read of the destinations' names per rebuild, whatever the number of cards.
    QHash<QString, QString> names;
    // The lambda holds references to store and to the local names, so the model must not outlive
    // this call. The cache asks contains() rather than looking for an empty value, so even a
    // destination with an empty name is read once.
    const PrintJobsModel model(m_builtJobs, [&store, &names](const QString& destination) {
        if (!names.contains(destination))
            names.insert(destination, destinationName(store, destination));
        return names.value(destination);
    });

    QList<QWidget*> buttons;
    if (m_builtManager) {
        auto* settings =
            sheetButton(QStringLiteral("Configurar impresoras"), QStringLiteral("print-settings"), m_content);
        settings->setIcon(symbolIcon(Symbol::settings, palette().color(QPalette::ButtonText)));
        connect(settings, &QPushButton::clicked, this,
                [this] { startMainFlow(printerSettings(m_context), m_context.store().databasePath()); });
        m_actions.append(settings);
        buttons.append(settings);
    }
    // Offered only while some job waits to print. It is prepended, so it stands before the
    // settings button when a manager has both.
    if (std::any_of(m_builtJobs.cbegin(), m_builtJobs.cend(), std::mem_fn(&PrintJob::waitsToPrint))) {
        auto* pending =
            sheetButton(QStringLiteral("Reimprimir pendientes"), QStringLiteral("print-pending"), m_content);
        connect(pending, &QPushButton::clicked, this,
                [this] { startMainFlow(printPending(m_context), m_context.store().databasePath()); });
        m_actions.append(pending);
        buttons.prepend(pending);
    }
    column->addWidget(
        heading(QStringLiteral("Impresión"), model.subtitle(), buttons, QStringLiteral("print"), m_content));
    column->addSpacing(16);
    column->addWidget(sheetText(PrintJobsModel::note, QStringLiteral("print-note"), m_content));
    column->addSpacing(12);

    if (m_builtJobs.isEmpty()) {
        auto* empty = sheetText(PrintJobsModel::emptyText, QStringLiteral("print-empty"), m_content);
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
    } else {
        auto* scroll = touchList(QStringLiteral("print-jobs"), m_content);
        auto* list = new QWidget(scroll);
        auto* cards = new QVBoxLayout(list);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(10);
        for (const PrintJob& job : model.listed())
            cards->addWidget(card(model.card(job), job, list));
        // Below tonight's failures: they wait for a printer, not for someone to look at the paper.
        if (const QList<PrintJob> apart = model.apart(); !apart.isEmpty()) {
            cards->addSpacing(12);
            auto* title = sheetText(PrintJobsModel::apartTitle, QStringLiteral("print-apart-title"), list);
            QFont font = title->font();
            font.setBold(true);
            title->setFont(font);
            cards->addWidget(title);
            cards->addWidget(sheetText(PrintJobsModel::apartText, QStringLiteral("print-apart-note"), list));
            for (const PrintJob& job : apart)
                cards->addWidget(card(model.card(job), job, list));
        }
        // Takes the spare height, so a few cards stay together at the top instead of spreading
        // over the page.
        cards->addStretch();
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    m_column->addWidget(m_content);
}

// Builds one card from the model's text and registers its buttons in m_actions. Widget names end
// in the job's id, so they stay distinct as long as ids do. The handlers capture copies of the job
// or its id, because the reference points into a list that is gone once rebuild() returns.
QWidget* PrintSection::card(const PrintJobCard& shown, const PrintJob& job, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("print-job-") + job.id);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    auto* title = sheetText(shown.title, QStringLiteral("print-job-title-") + job.id, frame);
    QFont font = title->font();
    font.setBold(true);
    // Scales the current size, so a 10 point font becomes 11.5. This needs a font sized in points,
    // as one set in pixels reports -1 here.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    title->setFont(font);
    column->addWidget(title);
    column->addWidget(sheetText(shown.content, QStringLiteral("print-job-content-") + job.id, frame));
    if (!shown.error.isEmpty()) {
        auto* error = sheetText(shown.error, QStringLiteral("print-job-error-") + job.id, frame);
        error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
        column->addWidget(error);
    }
    if (!shown.outcome.isEmpty())
        column->addWidget(sheetText(shown.outcome, QStringLiteral("print-job-outcome-") + job.id, frame));
    column->addSpacing(8);
    auto* row = new QWidget(frame);
    auto* flow = new FlowLayout(row, 8);
    // Read once while building, so the card's buttons pass the path as it was then; the heading's
    // buttons read it at the click.
    const QString path = m_context.store().databasePath();
    if (shown.confirmPaper) {
        auto* confirm =
            sheetButton(QStringLiteral("Ya está impresa"), QStringLiteral("print-confirm-") + job.id, row);
        const QString id = job.id;
        connect(confirm, &QPushButton::clicked, this,
                [this, id, path] { startMainFlow(confirmPrinted(m_context, id), path); });
        flow->addWidget(confirm);
        m_actions.append(confirm);
    }
    if (!shown.sendLabel.isEmpty()) {
        auto* send = sheetButton(shown.sendLabel, QStringLiteral("print-send-") + job.id, row);
        connect(send, &QPushButton::clicked, this,
                [this, job, path] { startMainFlow(printJob(m_context, job, false), path); });
        flow->addWidget(send);
        m_actions.append(send);
    }
    // Present on every card, even one without a send button, so a job with no printer of its own
    // can still be given one. Its flow differs from the send button's only in the last argument.
    auto* choose =
        sheetButton(QStringLiteral("Elegir impresora"), QStringLiteral("print-choose-") + job.id, row);
    choose->setFlat(true);
    connect(choose, &QPushButton::clicked, this,
            [this, job, path] { startMainFlow(printJob(m_context, job, true), path); });
    flow->addWidget(choose);
    m_actions.append(choose);
    column->addWidget(row);
    return frame;
}

} // namespace norvan
