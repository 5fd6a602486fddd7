/*
 * Shows the state of InitialRestoreModel and turns presses into its tasks; what may be done at a
 * given moment is decided in the model. A click starts chooseCopy or restore through
 * startMainFlow, the model answers with changed, and redraw copies its state into the widgets. The
 * card and PIN entry depend on the chosen copy, so they are built apart from the fixed widgets and
 * replaced when the preparation is another one. redraw touches the fixed widgets without null
 * checks, so the constructor must have made them before its first call.
 */
#include "presentation/setup/initial_restore_page.h"

#include "presentation/input/touch_pin_entry.h"
#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"
#include "services/backup/initial_backup_restore.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
InitialCopySummary::InitialCopySummary(const CopyDescription& description, const QString& sourceName,
                                       QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("initial-copy-summary"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    const QStringList lines = initialCopySummaryLines(description, sourceName);
    for (int i = 0; i < lines.size(); ++i) {
        QLabel* line = wrappedLabel(lines[i], this);
        if (i == 0) {
            QFont title = line->font();
            // Scales a font that is sized in points: a 10 point label font gives a 12 point title.
            title.setPointSizeF(title.pointSizeF() * 1.2);
            title.setBold(true);
            line->setFont(title);
        }
        column->addWidget(line);
    }
}

// The model is a child of the page, so deleting the page also destroys the model, which then
// disposes of the preparation.
InitialRestorePage::InitialRestorePage(PosStore& store, Prompts& prompts,
                                       InitialRestoreModel::Restore restore, QWidget* parent)
    : QWidget(parent), m_model(new InitialRestoreModel(store, prompts, std::move(restore), this)) {
    setObjectName(QStringLiteral("initial-restore-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(editorTopBar(QStringLiteral("initial-restore"), QStringLiteral("Restaurar una copia"),
                                   QString(), this, &m_back, nullptr));
    // Connected after editorTopBar, which is given the address of m_back to fill in. The page goes
    // with deleteLater, not delete, because the button sending this click is one of its own
    // children.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_model->canLeave())
            deleteLater();
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that came with a longer sentence narrowed the page and moved the centred card and pad.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* area = new QWidget(scroll);
    auto* centre = new QHBoxLayout(area);
    auto* body = new QWidget(area);
    body->setMaximumWidth(1100);
    // The spacers have stretch 0 against the body's 100, so the body takes the width up to its
    // maximum of 1100 and the spacers share what is left over.
    centre->addStretch();
    centre->addWidget(body, 100);
    centre->addStretch();
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(8, 16, 8, 16);
    fields->setSpacing(14);
    fields->addWidget(wrappedLabel(
        QStringLiteral(
            "Recupera tu bar sin rellenar el alta otra vez. La copia original no se modifica. Solo se "
            "permite aquí si esta instalación aún no contiene datos."),
        body));
    m_choose = new QPushButton(body);
    m_choose->setObjectName(QStringLiteral("initial-choose-copy"));
    m_choose->setMinimumHeight(56);
    connect(m_choose, &QPushButton::clicked, this,
            [this] { startMainFlow(m_model->chooseCopy(), QString()); });
    fields->addWidget(m_choose, 0, Qt::AlignLeft);
    m_progress = new QProgressBar(body);
    // An equal minimum and maximum of 0 makes QProgressBar show a moving busy bar, as the tasks
    // report no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    fields->addWidget(m_progress);
    m_error = wrappedLabel(QString(), body);
    m_error->setObjectName(QStringLiteral("initial-restore-error"));
    m_error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    fields->addWidget(m_error);
    m_copyHolder = new QWidget(body);
    auto* holder = new QVBoxLayout(m_copyHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(m_copyHolder);
    // The holder's resizes are watched rather than the page's, because its width also depends on
    // the scroll bar, the margins and the body's maximum.
    m_copyHolder->installEventFilter(this);
    m_done = wrappedLabel(QStringLiteral("Copia restaurada. Reinicia Norvan para continuar."), body);
    fields->addWidget(m_done);
    fields->addStretch();
    scroll->setWidget(area);
    column->addWidget(scroll, 1);

    auto* bottom = new QWidget(this);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 10, 16, 14);
    m_confirm = new QPushButton(bottom);
    m_confirm->setObjectName(QStringLiteral("initial-confirm-restore"));
    m_confirm->setProperty("filled", true);
    m_confirm->setMinimumHeight(56);
    connect(m_confirm, &QPushButton::clicked, this, [this] { startMainFlow(m_model->restore(), QString()); });
    bottomRow->addWidget(m_confirm);
    column->addWidget(bottom);

    connect(m_model, &InitialRestoreModel::changed, this, &InitialRestorePage::redraw);
    // There is no entry to empty while no copy is shown. Clearing a filled field sends
    // textChanged, which calls setPin with the empty text; setPin emits nothing, so this does not
    // loop.
    connect(m_model, &InitialRestoreModel::pinCleared, this, [this] {
        if (m_pinEntry)
            m_pinEntry->field()->clear();
    });
    // The model has not signalled yet, so labels, visibility and enabled states get their first
    // values here.
    redraw();
}

// Makes the copy's block match the model's preparation. Preparations are told apart by address, so
// a redraw for the same copy returns early and keeps the typed PIN and the focus.
void InitialRestorePage::buildCopyBlock() {
    const InitialBackupRestore* prepared = m_model->prepared().get();
    if (prepared == m_shownCopy)
        return;
    m_shownCopy = prepared;
    // Deletion waits for the event loop, since a redraw can be reached from a signal of a widget
    // inside this very block, such as the PIN entry's submitted.
    if (m_copyBlock)
        m_copyBlock->deleteLater();
    // Cleared at once, because redraw, arrangeCopyBlock and the pinCleared handler take null as no
    // copy shown and would otherwise use widgets that are waiting for deletion.
    m_copyBlock = nullptr;
    m_copyLayout = nullptr;
    m_pinEntry = nullptr;
    m_pinError = nullptr;
    if (!prepared)
        return;

    m_copyBlock = new QWidget(m_copyHolder);
    m_copyBlock->setObjectName(QStringLiteral("initial-copy-block"));
    m_copyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_copyBlock);
    m_copyLayout->setContentsMargins(0, 0, 0, 0);
    m_copyLayout->setSpacing(20);
    auto* left = new QWidget(m_copyBlock);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(new InitialCopySummary(prepared->description(), prepared->sourceName(), left));
    leftColumn->addWidget(wrappedLabel(
        QStringLiteral(
            "Se guardará la instalación actual antes de restaurar y después se reiniciará Norvan. No se "
            "mezclan bares ni se crea otro propietario. Se conservan los PIN de la copia. Después "
            "revisa el enlace con el establecimiento y las impresoras."),
        left));
    leftColumn->addStretch();
    m_copyLayout->addWidget(left, 1);

    auto* right = new QWidget(m_copyBlock);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(wrappedLabel(QStringLiteral("Administración · ") + prepared->owner().name, right));
    TouchPinEntryOptions options;
    options.label = QStringLiteral("PIN de Administración de la copia");
    options.fieldKey = QStringLiteral("initial-restore-pin");
    options.keyHeight = 56;
    m_pinEntry = new TouchPinEntry(options, right);
    // Twelve is also the longest PIN that SetupModel::check accepts for a new bar.
    m_pinEntry->field()->setMaxLength(12);
    InitialRestoreModel* model = m_model;
    // The model follows each edit, so the confirm button and the entry's submitted both restore
    // with the current text. setPin emits no changed, so typing causes no redraw.
    connect(m_pinEntry->field(), &QLineEdit::textChanged, model, &InitialRestoreModel::setPin);
    connect(m_pinEntry, &TouchPinEntry::submitted, this,
            [model] { startMainFlow(model->restore(), QString()); });
    rightColumn->addWidget(m_pinEntry);
    m_pinError = sheetRefusal(QStringLiteral("initial-restore-pin-error"), right);
    rightColumn->addWidget(m_pinError);
    rightColumn->addStretch();
    m_copyLayout->addWidget(right, 1);
    m_copyHolder->layout()->addWidget(m_copyBlock);
    // Needed once by hand: a holder that already has its final width may send no Resize, and the
    // block would stay side by side even in a narrow window.
    arrangeCopyBlock();
    m_pinEntry->field()->setFocus();
}

// Picks the direction from the holder's width: 900 puts card and PIN side by side, 899 stacks
// them. A resize before a copy is chosen finds no layout and changes nothing.
void InitialRestorePage::arrangeCopyBlock() {
    if (!m_copyLayout)
        return;
    m_copyLayout->setDirection(m_copyHolder->width() >= sideBySideWidth ? QBoxLayout::LeftToRight
                                                                        : QBoxLayout::TopToBottom);
}

bool InitialRestorePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_copyHolder && event->type() == QEvent::Resize)
        arrangeCopyBlock();
    // The resize is observed, not consumed, so the holder still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void InitialRestorePage::redraw() {
    // Comes first because it decides whether m_pinError and m_pinEntry exist for the lines below.
    buildCopyBlock();
    const bool idle = !m_model->busy() && !m_model->done();
    m_back->setEnabled(m_model->canLeave());
    m_choose->setText(m_model->chooseLabel());
    m_choose->setEnabled(idle);
    m_progress->setVisible(m_model->busy());
    const QString error = m_model->error().value_or(QString());
    // m_error holds the text even while hidden and so serves as the memory of the last message.
    // Without the comparison each redraw would announce the same error to screen readers again.
    if (m_error->text() != error) {
        m_error->setText(error);
        m_error->setAccessibleName(error);
        QAccessibleEvent announce(m_error, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
    // The error is seen in one place: under the PIN when a copy is shown, otherwise here below the
    // choose button.
    m_error->setVisible(!error.isEmpty() && !m_pinError);
    if (m_pinError) {
        m_pinError->setText(error);
        m_pinError->setVisible(!error.isEmpty());
    }
    if (m_pinEntry)
        m_pinEntry->setEnabled(idle);
    m_done->setVisible(m_model->done());
    m_confirm->setText(m_model->confirmLabel());
    m_confirm->setEnabled(m_model->canRestore());
}

// Covers closing the window or widget. The back button deletes the page without passing through
// here, which is why it asks canLeave itself.
void InitialRestorePage::closeEvent(QCloseEvent* event) {
    if (m_model->canLeave())
        event->accept();
    else
        event->ignore();
}

} // namespace norvan
