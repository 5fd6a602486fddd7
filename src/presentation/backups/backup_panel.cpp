/*
 * Draws the backup page from its model and turns taps into model tasks. The title bar, progress
 * line and message are built once in the constructor; everything in the scroll area is thrown away
 * and rebuilt by redraw whenever the model reports a change. Buttons do not change the page
 * themselves: they pass a task to m_start, and the result comes back through the model's changed
 * signal. While the model is busy, closing is blocked and the action buttons are disabled.
 */
#include "presentation/backups/backup_panel.h"

#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

namespace norvan {

BackupPanel::BackupPanel(PosStore& store, Prompts& prompts, BackupPanelModel::Restorer restore,
                         BackupPanelModel::CopyNow copyNow, std::function<void(QCoro::Task<void>)> start,
                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_model(store, prompts, std::move(restore), std::move(copyNow)),
      m_start(std::move(start)), m_close(std::move(close)) {
    setObjectName(QStringLiteral("backup-panel"));
    // A child widget paints no background by default, and what lies behind the page would show
    // through.
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 8);
    bar->addWidget(sheetTitle(QStringLiteral("Copias y restauración"), this), 1);
    auto* closeButton = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("backup-close"), this);
    connect(closeButton, &QPushButton::clicked, this, [this] {
        // Tested again at the click, and an empty callback is skipped because calling it would
        // throw.
        if (!m_model.busy() && m_close)
            m_close();
    });
    bar->addWidget(closeButton);
    bar->addWidget(new FixedButtonsGap(this));
    outer->addLayout(bar);
    // What the last action did, above the scrolling lists: under them it fell below the fold.
    m_progress = new QProgressBar(this);
    // An empty range makes the bar show continuous activity, as there is no percentage to report.
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    m_progress->hide();
    outer->addWidget(m_progress);
    m_message = wrappedLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("backup-message"));
    m_message->setContentsMargins(24, 0, 24, 4);
    // Its line is kept while empty: a sentence that came after a tap moved the buttons beneath.
    QSizePolicy keep = m_message->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_message->setSizePolicy(keep);
    // Room for one line of text plus the 4 pixels of bottom margin set above: a font height of 17
    // gives 21.
    m_message->setMinimumHeight(m_message->fontMetrics().height() + 4);
    m_message->hide();
    outer->addWidget(m_message);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Lets the lists be dragged with a finger or the left button, not only by the scroll bar.
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    auto* holder = new QWidget(scroll);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(24, 8, 24, 16);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    // Connected before the first load, so a change reported during it is drawn.
    connect(&m_model, &BackupPanelModel::changed, this, &BackupPanel::redraw);
    // The close button lies outside the part that redraw rebuilds, so it needs its own update.
    connect(&m_model, &BackupPanelModel::changed, closeButton,
            [this, closeButton] { closeButton->setEnabled(!m_model.busy()); });
    redraw();
    m_model.load();
}

// Builds the whole content again from the model's current values. Nothing kept in the old widgets
// survives, so state that must last belongs in the model.
void BackupPanel::redraw() {
    // Hidden at once so that old and new content never share the column, but deleted later: redraw
    // can be running inside a click of one of these very buttons.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(m_column->parentWidget());
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const bool busy = m_model.busy();
    m_progress->setVisible(busy);
    m_message->setText(m_model.message());
    m_message->setVisible(!m_model.message().isEmpty());
    // Makes an action button that follows the busy state of this redraw. The click handler copies
    // flow, because it runs long after this function's locals are gone.
    const auto button = [&](const QString& label, const QString& id,
                            std::function<QCoro::Task<void>()> flow) {
        auto* made = new QPushButton(label, m_content);
        made->setObjectName(id);
        made->setMinimumHeight(48);
        made->setEnabled(!busy);
        connect(made, &QPushButton::clicked, this, [this, flow] { m_start(flow()); });
        return made;
    };
    // The handlers copy this pointer, which stays valid because the model is a member of the panel
    // that owns the buttons.
    BackupPanelModel* model = &m_model;
    column->addWidget(
        wrappedLabel(QStringLiteral("Última copia comprobada: ") + m_model.lastCopyText(), m_content));
    if (m_model.overdue()) {
        QLabel* warning =
            wrappedLabel(QStringLiteral("Atención: no hay una copia reciente disponible (24 h)."), m_content);
        warning->setObjectName(QStringLiteral("backup-overdue"));
        warning->setStyleSheet(themed(QStringLiteral("color: {danger};")));
        column->addWidget(warning);
    }
    column->addWidget(wrappedLabel(QStringLiteral("Carpeta: ") + m_model.folderText(), m_content));
    column->addWidget(wrappedLabel(
        QStringLiteral("Las copias son sensibles y no están cifradas. Usa una carpeta protegida y, "
                       "para recuperación del disco, un destino externo."),
        m_content));
    auto* choices = new QHBoxLayout;
    choices->addWidget(button(QStringLiteral("Elegir carpeta"), QStringLiteral("backup-folder"),
                              [model] { return model->chooseFolder(); }));
    for (const int days : BackupPanelModel::retentionChoices()) {
        QPushButton* chip =
            sheetChip(QStringLiteral("Guardar ") + QString::number(days) + QStringLiteral(" días"),
                      QStringLiteral("backup-retention-") + QString::number(days), m_content, 48);
        // Marks the value now in force: with a retention of 30 days, only a chip for 30 is shown
        // as chosen.
        setChipChosen(chip, days == m_model.retention());
        chip->setEnabled(!busy);
        connect(chip, &QPushButton::clicked, this,
                [this, model, days] { m_start(model->setRetention(days)); });
        choices->addWidget(chip);
    }
    choices->addStretch();
    column->addLayout(choices);
    // The working records' days, a stepper through the model's stops.
    auto* working = new QHBoxLayout;
    working->addWidget(new QLabel(QStringLiteral("Registros de trabajo: guardar"), m_content));
    const int workingDays = m_model.workingDays();
    // The fewer-days key comes first and the value is added just before the other key, so the row
    // reads less, value, more.
    for (const bool more : {false, true}) {
        // No value means there is no further stop in that direction, and the key is disabled. The
        // stop is worked out for the days shown now, so each change needs a redraw before the next
        // step is right.
        const std::optional<int> next = BackupPanelModel::nextWorkingDays(workingDays, more);
        QPushButton* step =
            stepperKey(more, QStringLiteral("backup-working-days-") + QLatin1String(more ? "more" : "less"),
                       more ? QStringLiteral("Más días") : QStringLiteral("Menos días"), m_content);
        step->setEnabled(!busy && next.has_value());
        connect(step, &QPushButton::clicked, this, [this, model, next] {
            if (next)
                m_start(model->setWorkingDays(*next));
        });
        if (more) {
            auto* shown = new QLabel(QString::number(workingDays) + QStringLiteral(" días"), m_content);
            shown->setObjectName(QStringLiteral("backup-working-days-value"));
            shown->setAlignment(Qt::AlignCenter);
            shown->setMinimumWidth(72);
            working->addWidget(shown);
        }
        working->addWidget(step);
    }
    working->addStretch();
    column->addLayout(working);
    column->addWidget(wrappedLabel(
        QStringLiteral("Trabajos de impresión terminados, comandas hechas y registros de operaciones. Se "
                       "borran pasados estos días, tras el cierre del día y su copia comprobada."),
        m_content));
    column->addWidget(button(QStringLiteral("Crear copia comprobada ahora"), QStringLiteral("backup-now"),
                             [model] { return model->copyNow(); }),
                      0, Qt::AlignLeft);

    // This heading appears even with a count of 0, unlike the two optional lists further down.
    column->addWidget(wrappedLabel(QStringLiteral("Copias automáticas (") +
                                       QString::number(m_model.automaticCopies().size()) + QLatin1Char(')'),
                                   m_content, true));
    column->addWidget(
        wrappedLabel(QStringLiteral("Se hace una al día al abrir el TPV. Antes de restaurar se comprueba la "
                                    "copia, se enseña lo que contiene y se guarda la base actual."),
                     m_content));
    // Adds one line for each copy: its label, which takes the spare width, then its size and a
    // restore button. The buttons share one object name, so a lookup by name alone does not tell
    // the rows apart.
    const auto rows = [&](const QList<BackupRow>& list) {
        for (const BackupRow& row : list) {
            auto* line = new QHBoxLayout;
            line->addWidget(wrappedLabel(row.label, m_content), 1);
            line->addWidget(wrappedLabel(row.size, m_content));
            // Copied for the click handler, since the row belongs to a list that may be gone by
            // then.
            const QString path = row.path;
            line->addWidget(button(QStringLiteral("Ver y restaurar"), QStringLiteral("backup-restore-row"),
                                   [model, path] { return model->restore(path); }));
            column->addLayout(line);
        }
    };
    rows(m_model.automaticRows());
    // A list shown only when it holds copies: its heading with the count, what it is, its rows.
    const auto optional = [&](const QString& heading, qsizetype count, const QString& text,
                              const QList<BackupRow>& list) {
        // Returns before the heading is added, so an empty list leaves no trace on the page.
        if (count == 0)
            return;
        column->addWidget(wrappedLabel(
            heading + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'), m_content, true));
        column->addWidget(wrappedLabel(text, m_content));
        rows(list);
    };
    optional(QStringLiteral("Copias de antes de actualizar"), m_model.upgradeCopies().size(),
             QStringLiteral("Se hace una al abrir por primera vez una versión nueva. No se borran solas."),
             m_model.upgradeRows());
    optional(QStringLiteral("Copias de antes de importar la carta"), m_model.importCopies().size(),
             QStringLiteral("Se hace una antes de cada importación de la carta. No se borran solas."),
             m_model.importRows());
    column->addWidget(button(QStringLiteral("Restaurar otro archivo con PIN"),
                             QStringLiteral("backup-restore-file"), [model] { return model->restoreFile(); }),
                      0, Qt::AlignLeft);
    // Takes up the spare height, which keeps short content at the top instead of spreading it out.
    column->addStretch();
    // Added last, when the content is complete. The previous content leaves this layout by itself
    // once its delayed deletion runs.
    m_column->addWidget(m_content);
}

} // namespace norvan
