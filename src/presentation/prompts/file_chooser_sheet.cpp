/*
 * Shows the file chooser model as a touch sheet and answers with the chosen paths. The place
 * chips, the up button, the typed path and the rows each change the model first and then call
 * redraw, which rebuilds the rows and sets the folder name, the empty text and the accept button
 * from it. showFileChooser opens the sheet through the navigator, awaits the answer and gives
 * nullopt when nothing was chosen.
 */
#include "presentation/prompts/file_chooser_sheet.h"

#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace norvan {

FileChooserSheet::FileChooserSheet(const FileRequest& request, QWidget* parent)
    : Sheet(parent), m_model(request),
      m_confirm(request.confirmLabel.isEmpty() ? QStringLiteral("Abrir") : request.confirmLabel) {
    setObjectName(QStringLiteral("fileChooser"));
    setDismissible(false); // a stray tap beside it must not lose a walk through the folders
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(sheetTitle(request.title, this));

    const QList<FileChooserModel::Place> places = m_model.places();
    if (!places.isEmpty()) {
        auto* row = new QWidget(this);
        auto* flow = new FlowLayout(row, 8);
        for (int i = 0; i < places.size(); ++i) {
            QPushButton* place = wholeChip(places[i].label, QStringLiteral("file-place-%1").arg(i), row);
            // Copied for the lambda, because `places` is gone by the time the chip is tapped.
            const QString path = places[i].path;
            connect(place, &QPushButton::clicked, this, [this, path] {
                m_model.goTo(path);
                redraw(true);
            });
            flow->addWidget(place);
        }
        layout->addWidget(row);
    }

    auto* where = new QHBoxLayout;
    where->setSpacing(12);
    m_up = sheetButton(QStringLiteral("Subir"), QStringLiteral("file-up"), this);
    m_up->setIcon(symbolIcon(Symbol::moveUp, m_up->palette().color(QPalette::ButtonText)));
    connect(m_up, &QPushButton::clicked, this, [this] {
        m_model.goUp();
        redraw(true);
    });
    where->addWidget(m_up);
    m_folder = new ElidedLabel(this);
    m_folder->setObjectName(QStringLiteral("file-folder"));
    QFont bold = m_folder->font();
    bold.setBold(true);
    m_folder->setFont(bold);
    where->addWidget(m_folder, 1);
    layout->addLayout(where);

    // A path typed whole, for a folder that no place nor row reaches quickly.
    auto* typedRow = new QHBoxLayout;
    typedRow->setSpacing(12);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("file-path"));
    m_path->setPlaceholderText(QStringLiteral("Ruta de una carpeta o un fichero"));
    m_path->setMinimumHeight(48);
    typedRow->addWidget(m_path, 1);
    QPushButton* go = sheetButton(QStringLiteral("Ir"), QStringLiteral("file-path-go"), this);
    typedRow->addWidget(go);
    layout->addLayout(typedRow);
    m_pathError = sheetError(QStringLiteral("file-path-error"), this);
    layout->addWidget(m_pathError);
    // Shared by the button and the Enter key. On failure the text stays, so that it can be
    // corrected; on success the field is emptied and the list starts from its top.
    const auto goTyped = [this] {
        if (!m_model.goToTyped(m_path->text())) {
            m_pathError->setText(
                QStringLiteral("No se encuentra esa carpeta ni un fichero de los tipos que se "
                               "pueden abrir aquí."));
            m_pathError->show();
            return;
        }
        m_pathError->hide();
        m_path->clear();
        redraw(true);
    };
    connect(go, &QPushButton::clicked, this, goTyped);
    connect(m_path, &QLineEdit::returnPressed, this, goTyped);
    // Any edit takes the message away, since it spoke of the earlier text.
    connect(m_path, &QLineEdit::textChanged, m_pathError, &QLabel::hide);
    if (!request.types.isEmpty())
        layout->addWidget(sheetText(m_model.typesText(), QStringLiteral("file-types"), this));

    m_list = touchList(QStringLiteral("file-list"), this);
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);
    m_empty = sheetText(QString(), QStringLiteral("file-empty"), this);
    layout->addWidget(m_empty);

    layout->addLayout(sheetActions(
        this, QStringLiteral("file"), m_confirm,
        [this] {
            // An empty choice does not close the sheet, whatever state the button is in.
            if (!m_model.chosenPaths().isEmpty())
                finish(m_model.chosenPaths());
        },
        &m_accept));
    // Comes last, as redraw uses m_up, m_folder, m_list, m_empty and m_accept, which the lines
    // above set.
    redraw(true);
}

// `moved` is true when the folder may have changed and the list should begin at the top. A tap on
// a file passes false, so a long list stays where the person had scrolled it.
void FileChooserSheet::redraw(bool moved) {
    // Read before the rows are swapped, because new content can change the bar's value.
    const int scrolled = m_list->verticalScrollBar()->value();
    // The row tapped may be the sender of this redraw: hidden now, deleted later.
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(6);
    const QColor ink = palette().color(QPalette::ButtonText);
    const QList<FileChooserModel::Entry>& entries = m_model.entries();
    for (int i = 0; i < entries.size(); ++i) {
        const FileChooserModel::Entry& entry = entries[i];
        auto* row = new QPushButton(entry.name, m_rows);
        row->setObjectName(QStringLiteral("file-row-%1").arg(i));
        row->setFocusPolicy(Qt::NoFocus);
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 4px 16px; min-height: 56px; }"));
        const bool chosen = m_model.chosen(entry.path);
        // Only files can be chosen, as a tap on a folder opens it, so testing for a folder first
        // hides no choice.
        row->setIcon(symbolIcon(entry.folder ? Symbol::forward
                                : chosen     ? Symbol::confirm
                                             : Symbol::tickets,
                                chosen ? palette().color(QPalette::HighlightedText) : ink));
        row->setIconSize(QSize(24, 24));
        if (entry.folder || chosen) {
            QFont font = row->font();
            font.setBold(true);
            row->setFont(font);
        }
        setChipChosen(row, chosen);
        // The position is enough to find the entry, because the rows are rebuilt from the model's
        // list after each change.
        connect(row, &QPushButton::clicked, this, [this, i] {
            // Read before the tap: opening a folder replaces the entries, and the same position
            // would then mean another one or none.
            const bool folder = m_model.entries().value(i).folder;
            m_model.tap(i);
            redraw(folder);
        });
        column->addWidget(row);
    }
    column->addStretch();
    m_list->setWidget(m_rows);
    keepScrolled(m_list->verticalScrollBar(), moved ? 0 : scrolled);

    m_up->setEnabled(m_model.canGoUp());
    m_folder->setFullText(m_model.folder());
    m_empty->setText(m_model.emptyText());
    m_empty->setVisible(!m_model.emptyText().isEmpty());
    // Counts files chosen in other folders too, since the model keeps them across moves. Three
    // files turn "Abrir" into "Abrir (3)", a single one leaves it plain, and none disables the
    // button.
    const qsizetype count = m_model.chosenPaths().size();
    m_accept->setEnabled(count > 0);
    m_accept->setText(count > 1 ? m_confirm + QStringLiteral(" (%1)").arg(count) : m_confirm);
}

QCoro::Task<std::optional<QStringList>> showFileChooser(QPointer<Navigator> navigator, FileRequest request) {
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new FileChooserSheet(request);
    const QVariant answer = co_await navigator->showSheet(sheet);
    // Closing without an answer and an empty list both count as no choice, so a caller that gets a
    // value has at least one path.
    if (!answer.isValid() || answer.toStringList().isEmpty())
        co_return std::nullopt;
    co_return answer.toStringList();
}

} // namespace norvan
