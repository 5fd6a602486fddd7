/*
 * Builds the fixed widgets of the notes screen once and afterwards copies the model's state into
 * them. Clicks and typing go to the model; its changed signal queues a redraw, which also rebuilds
 * the note cards. Quick notes, choosing a recipient, clearing and editing templates first show a
 * sheet through the host, and its result is used only if the page still exists and is visible.
 * guarded wraps the page so that the back button goes through a guard instead of leaving at once.
 */
#include "shared/service_ui/service_notes_page.h"

#include "domain/platform_sentences.h"
#include "shared/service_ui/draft_exit_guard.h"
#include "shared/service_ui/service_notes.h"
#include "shared/service_ui/service_notes_page_model.h"
#include "shared/service_ui/service_panels.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

// ServiceNotes::start refuses texts above the same 500, so the two limits have to change together.
// Both count UTF-16 units, of which many emoji take two.
constexpr int kNoteLimit = 500;

// Scales the size the widget has now, so calls compound: 1.5 twice gives 2.25. The font must be
// sized in points, because pointSizeF is -1 for one sized in pixels.
void scaleFont(QWidget* widget, double factor, bool bold) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

QPushButton* pageButton(const QString& text, const QString& id, QWidget* parent, int minWidth = 56) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    serviceTouchButton(button, minWidth);
    return button;
}

// The button shows no text, so the tip doubles as the accessible name for screen readers. The icon
// colour is read from the parent's palette once, at creation.
QPushButton* iconButton(bool pencil, const QString& tip, const QString& id, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(id);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(serviceBarIcon(pencil, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(28, 28));
    serviceSquareButton(button);
    return button;
}

// One note: who to whom, the text, its time and state, and its buttons.
QWidget* noteCard(const ServiceNoteCard& card, ServiceNotesPageModel& model, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("service-note-") + card.id);
    // The selector names this one frame because QLabel is itself a QFrame: a bare QFrame rule
    // would also draw the border round the labels inside. For id 42 it reads
    // QFrame#service-note-42.
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: palette(base); border: 1px solid palette(mid); "
                       "border-radius: 16px; }")
            .arg(frame->objectName()));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 12, 12);
    auto* column = new QVBoxLayout;
    QLabel* heading = serviceText(card.heading, frame);
    scaleFont(heading, 1.0, true);
    QLabel* text = serviceText(card.text, frame);
    scaleFont(text, 1.4, false);
    column->addWidget(heading);
    column->addWidget(text);
    column->addWidget(serviceText(card.line, frame));
    row->addLayout(column, 1);
    // Read when the card is built; a later change reaches the buttons because redraw builds the
    // cards anew.
    const bool may = model.mayChange();
    if (card.deletable) {
        QPushButton* remove =
            pageButton(QStringLiteral("✕"), QStringLiteral("service-note-delete-") + card.id, frame);
        remove->setToolTip(QStringLiteral("Eliminar de la lista"));
        remove->setEnabled(may);
        // The id is captured by value, since the card is a reference lent for this call and the
        // click comes later. The handler does not wait for the task.
        QObject::connect(remove, &QPushButton::clicked, &model,
                         [&model, id = card.id] { model.hideOne(id).then([] {}); });
        row->addWidget(remove, 0, Qt::AlignTop);
    }
    if (card.markable) {
        QPushButton* read = pageButton(QStringLiteral("Marcar leída"),
                                       QStringLiteral("service-note-read-") + card.id, frame, 140);
        read->setEnabled(may);
        QObject::connect(read, &QPushButton::clicked, &model,
                         [&model, id = card.id] { model.markRead(id).then([] {}); });
        row->addWidget(read, 0, Qt::AlignTop);
    }
    return frame;
}

} // namespace

// Creates and connects the widgets and draws the model's first state; the model itself is started
// on the first show. trailing may be null. Adding it to the bar's layout makes the bar its parent,
// so it is deleted with the page.
ServiceNotesPage::ServiceNotesPage(ServiceNotes& notes, ServiceHost& host, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_host(host), m_model(new ServiceNotesPageModel(notes, this)) {
    setObjectName(QStringLiteral("service-notes-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("service-notes-bar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    QPushButton* back = pageButton(QStringLiteral("←"), QStringLiteral("service-notes-back"), bar);
    back->setToolTip(QStringLiteral("Volver"));
    serviceSquareButton(back);
    QLabel* title =
        serviceText(QStringLiteral("Notas de servicio"), bar, QStringLiteral("service-notes-title"));
    // On a narrow screen the title gives way first: with its width hint ignored and no minimum it
    // can shrink to nothing, leaving the room to the buttons.
    title->setWordWrap(false);
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scaleFont(title, 1.5, true);
    m_templatesButton = iconButton(true, QStringLiteral("Editar mis notas rápidas"),
                                   QStringLiteral("service-notes-templates"), bar);
    m_refreshButton =
        iconButton(false, QStringLiteral("Actualizar notas"), QStringLiteral("service-notes-refresh"), bar);
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    barRow->addWidget(m_templatesButton);
    barRow->addWidget(m_refreshButton);
    if (trailing)
        barRow->addWidget(trailing);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("service-notes-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent until setWidget below hands it to the scroll area, which then owns it.
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(12);

    m_error = serviceText(QString(), m_body, QStringLiteral("service-notes-error"));
    m_error->setStyleSheet(QStringLiteral("color: #B3261E; font-weight: 600;"));
    column->addWidget(m_error);
    m_pendingRow = new QFrame(m_body);
    m_pendingRow->setObjectName(QStringLiteral("service-notes-pending"));
    m_pendingRow->setStyleSheet(
        QStringLiteral("QFrame#service-notes-pending { background: #FFF3C4; border: 2px solid "
                       "#E0A100; border-radius: 12px; }"));
    auto* pendingRow = new QHBoxLayout(m_pendingRow);
    m_pendingText = serviceText(QString(), m_pendingRow, QStringLiteral("service-notes-pending-text"));
    scaleFont(m_pendingText, 1.1, true);
    m_retry = pageButton(QStringLiteral("Confirmar / reintentar"), QStringLiteral("service-notes-retry"),
                         m_pendingRow, 200);
    pendingRow->addWidget(m_pendingText, 1);
    pendingRow->addWidget(m_retry);
    column->addWidget(m_pendingRow);

    // The list scrolls on its own, so the composer stays in view under it.
    auto* listScroll = new QScrollArea(m_body);
    listScroll->setObjectName(QStringLiteral("service-notes-list-scroll"));
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    auto* listBody = new QWidget;
    auto* listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(0, 0, 8, 0);
    listColumn->setSpacing(12);
    listColumn->addWidget(
        serviceText(QStringLiteral("Notas internas: no envían comandas, no cobran y no confirman recogida. "
                                   "Hasta 80 notas, priorizando las recibidas sin leer."),
                    listBody, QStringLiteral("service-notes-intro")));
    m_clear = pageButton(QString(), QStringLiteral("service-notes-clear"), listBody);
    listColumn->addWidget(m_clear, 0, Qt::AlignLeft);
    m_disconnected = serviceText(platformSentence(PlatformSentence::notesConnect), listBody,
                                 QStringLiteral("service-notes-disconnected"));
    listColumn->addWidget(m_disconnected);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(8);
    listColumn->addLayout(m_cards);
    listColumn->addStretch(1);
    listScroll->setWidget(listBody);
    // The only stretch in this column, so the list takes the height that the notices above and the
    // composer below leave over.
    column->addWidget(listScroll, 1);

    auto* composer = new QFrame(m_body);
    composer->setObjectName(QStringLiteral("service-notes-composer"));
    auto* composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(0, 8, 0, 0);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(serviceText(QStringLiteral("Para"), composer));
    m_recipient = servicePickerButton(QStringLiteral("service-note-recipient"), composer);
    m_recipient->setAccessibleName(QStringLiteral("Para"));
    toRow->addWidget(m_recipient, 1);
    m_quick =
        pageButton(QStringLiteral("Notas rápidas"), QStringLiteral("quick-service-note"), composer, 140);
    m_quick->setToolTip(QStringLiteral("Notas rápidas"));
    toRow->addWidget(m_quick);
    composerColumn->addLayout(toRow);
    m_text = new QPlainTextEdit(composer);
    m_text->setObjectName(QStringLiteral("service-note-text"));
    m_text->setPlaceholderText(QStringLiteral("Escribe una nota"));
    m_text->setAccessibleName(QStringLiteral("Escribe una nota"));
    // The box is one to three text lines high plus 24 pixels: a line spacing of 20 gives 44 to 84.
    // Longer text scrolls inside it.
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setMinimumHeight(line + 24);
    m_text->setMaximumHeight(3 * line + 24);
    composerColumn->addWidget(m_text);
    auto* sendRow = new QHBoxLayout;
    m_counter = serviceText(QString(), composer, QStringLiteral("service-note-counter"));
    m_send = new QPushButton(QStringLiteral("Enviar"), composer);
    m_send->setObjectName(QStringLiteral("service-note-send"));
    serviceFilledButton(m_send, 160);
    sendRow->addWidget(m_counter, 1);
    sendRow->addWidget(m_send);
    composerColumn->addLayout(sendRow);
    column->addWidget(composer);

    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);

    connect(back, &QPushButton::clicked, this, &ServiceNotesPage::backRequested);
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { m_model->refresh().then([] {}); });
    connect(m_templatesButton, &QPushButton::clicked, this, [this] { editTemplates().then([] {}); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model->retry().then([] {}); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearOld().then([] {}); });
    connect(m_quick, &QPushButton::clicked, this, [this] { quickNote().then([] {}); });
    connect(m_send, &QPushButton::clicked, this, [this] { m_model->send().then([] {}); });
    connect(m_recipient, &QPushButton::clicked, this, [this] { chooseRecipient().then([] {}); });
    // Cuts an overlong text, such as a paste, to its first 500 units. Signals are blocked because
    // setPlainText would emit textChanged again; it also puts the cursor at the start, hence the
    // move to the end.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_text->toPlainText();
        if (text.size() > kNoteLimit) {
            text.truncate(kNoteLimit);
            const QSignalBlocker quiet(m_text);
            m_text->setPlainText(text);
            m_text->moveCursor(QTextCursor::End);
        }
        m_model->setDraft(text);
    });
    connect(m_model, &ServiceNotesPageModel::changed, this, &ServiceNotesPage::scheduleRedraw);
    redraw();
}

// The model is a child of the page, so it still exists here and is deleted only afterwards.
ServiceNotesPage::~ServiceNotesPage() {
    m_model->stop();
}

// Returns the guard, to be shown in place of the page. The guard asks the model through dirty and
// saving; the captured pointer is the page's child, so these functions are valid only while the
// page lives.
DraftExitGuard* ServiceNotesPage::guarded(ServiceNotes& notes, ServiceHost& host, QWidget* trailing) {
    auto* page = new ServiceNotesPage(notes, host, trailing);
    ServiceNotesPageModel* model = page->m_model;
    auto* guard = new DraftExitGuard(
        host, [model] { return model->dirty(); }, [model] { return model->saving(); },
        ServiceNotesPageModel::draftMessage, page);
    guard->setObjectName(QStringLiteral("service-notes-route"));
    connect(page, &ServiceNotesPage::backRequested, guard, &DraftExitGuard::leave);
    return guard;
}

// The widget over which sheets open: the guard if it is the page's direct parent, else the page.
// qobject_cast gives null for a missing parent or one of another class.
QWidget* ServiceNotesPage::route() {
    auto* guard = qobject_cast<DraftExitGuard*>(parentWidget());
    return guard ? static_cast<QWidget*>(guard) : this;
}

// A show event comes each time the page is shown again; m_started keeps the model from being
// started twice.
void ServiceNotesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_model->start();
}

// Gathers changes made in one go: three changed signals in a row give one redraw. It also lets a
// card button's click finish before the cards are rebuilt, since that click may change the model.
void ServiceNotesPage::scheduleRedraw() {
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    // With the page as context, the call is dropped if the page is destroyed first. The flag is
    // lowered before redraw, so a change made during it queues another.
    QTimer::singleShot(0, this, [this] {
        m_redrawQueued = false;
        redraw();
    });
}

void ServiceNotesPage::redraw() {
    ServiceNotesPageModel& model = *m_model;
    m_templatesButton->setVisible(model.templatesSupported());
    m_templatesButton->setEnabled(model.mayEditTemplates());
    m_refreshButton->setEnabled(model.mayRefresh());
    const std::optional<QString> error = model.error();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    const std::optional<QString> pending = model.pendingNotice();
    m_pendingRow->setVisible(pending.has_value());
    m_pendingText->setText(pending.value_or(QString()));
    m_retry->setEnabled(model.mayRetry());
    m_clear->setVisible(model.showClear());
    m_clear->setText(model.clearLabel());
    m_clear->setEnabled(model.mayChange());
    m_disconnected->setVisible(model.disconnected());
    // In a view 600 pixels high, 450 lets the body simply fill the view, while 800 makes the outer
    // area scroll, so that a notice does not squeeze the list and the composer.
    m_body->setMinimumHeight(error || pending ? 800 : 450);

    // Has to come before the loop, because the cards take m_cardList as their parent.
    QVBoxLayout* list = freshList(m_cardList, QStringLiteral("service-notes-list"), 8);
    for (const ServiceNoteCard& card : model.cards())
        list->addWidget(noteCard(card, model, m_cardList));
    m_cards->addWidget(m_cardList);

    // The prompt stays when nobody is chosen or the chosen key is not among the recipients.
    QString chosenName = QStringLiteral("Elige a quién");
    if (const std::optional<QString> chosen = model.recipient()) {
        for (const ServiceNoteRecipient& recipient : model.recipients())
            if (recipient.key == *chosen)
                chosenName = recipient.name;
    }
    // A single & in a button's text marks a shortcut letter and is not drawn, so "Sala & Bar" is
    // set as "Sala && Bar" to appear as written.
    m_recipient->setText(QString(chosenName).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_recipient->setEnabled(model.mayChooseRecipient());
    m_quick->setVisible(model.templatesSupported());
    m_quick->setEnabled(model.mayChange());
    // While the user types, the draft already equals the box and nothing is written, which keeps
    // the cursor and the undo history. A draft that differs is copied in with signals blocked, so
    // it does not return through setDraft.
    if (m_text->toPlainText() != model.draft()) {
        const QSignalBlocker quiet(m_text);
        m_text->setPlainText(model.draft());
        m_text->moveCursor(QTextCursor::End);
    }
    m_text->setEnabled(model.mayWrite());
    m_counter->setText(QString::number(model.draft().size()) + QStringLiteral(" / ") +
                       QString::number(kNoteLimit));
    m_send->setEnabled(model.maySend());
}

// The session key is read before the sheet opens and passed on with the choice, so the model can
// tell whether the session changed during the wait. clearOld and editTemplates do the same.
QCoro::Task<void> ServiceNotesPage::quickNote() {
    if (!m_model->mayChange())
        co_return;
    const QPointer<ServiceNotesPage> self(this);
    ServiceNotes& notes = m_model->notes();
    const std::optional<QString> key = notes.sessionKey();
    ServicePanel* panel = ServiceSessionPanel::quickNote(notes, m_model->templates());
    QWidget* over = route();
    const QVariant chosen = co_await m_host.showSheet(over, panel);
    // self is tested first, because the page may have been destroyed while the sheet was open.
    if (self && isVisible())
        m_model->useQuickNote(key, chosen.toString());
}

QCoro::Task<void> ServiceNotesPage::chooseRecipient() {
    if (!m_model->mayChooseRecipient())
        co_return;
    const QPointer<ServiceNotesPage> self(this);
    // Copied before the sheet opens, so the index that comes back fits the order shown even if the
    // model's recipients change meanwhile.
    const QList<ServiceNoteRecipient> recipients = m_model->recipients();
    QStringList names;
    int current = -1;
    for (const ServiceNoteRecipient& recipient : recipients) {
        if (recipient.key == m_model->recipient())
            current = int(names.size());
        names.append(recipient.name);
    }
    ServicePanel* panel = ServiceSessionPanel::recipients(m_model->notes(), names, current);
    QWidget* over = route();
    const QVariant chosen = co_await m_host.showSheet(over, panel);
    // Without isValid, a missing result would convert to 0 and choose the first recipient.
    if (!self || !isVisible() || !chosen.isValid())
        co_return;
    const int index = chosen.toInt();
    if (index >= 0 && index < recipients.size())
        m_model->chooseRecipient(recipients[index].key);
}

QCoro::Task<void> ServiceNotesPage::clearOld() {
    if (!m_model->mayChange())
        co_return;
    const QPointer<ServiceNotesPage> self(this);
    ServiceNotes& notes = m_model->notes();
    const std::optional<QString> key = notes.sessionKey();
    // Taken once, so the count in the question and the ids hidden are the same notes. A note that
    // becomes removable while the sheet is open is not included.
    const QStringList ids = notes.removable();
    ServicePanel* panel = ServiceSessionPanel::clearOld(notes, int(ids.size()));
    QWidget* over = route();
    const QVariant yes = co_await m_host.showSheet(over, panel);
    // An invalid result converts to false and hides nothing.
    if (self && isVisible() && yes.toBool())
        co_await m_model->hideNoted(key, ids);
}

QCoro::Task<void> ServiceNotesPage::editTemplates() {
    if (!m_model->mayEditTemplates())
        co_return;
    const QPointer<ServiceNotesPage> self(this);
    ServiceNotes& notes = m_model->notes();
    const std::optional<QString> key = notes.sessionKey();
    ServicePanel* panel = ServiceSessionPanel::templates(notes, m_model->templates());
    QWidget* over = route();
    const QVariant text = co_await m_host.showSheet(over, panel);
    // An empty string is a valid result and still goes to the model; only an invalid one ends here
    // without saving.
    if (self && isVisible() && text.isValid())
        co_await m_model->saveTemplates(key, text.toString());
}

} // namespace norvan
