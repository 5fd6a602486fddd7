/*
 * Builds the shared widgets of the service pages and the sheets of the notes page. Each static
 * function of ServiceSessionPanel creates a panel for the current session key, fills its column
 * and connects its buttons to answer(), which carries the result to whoever opened the sheet.
 * While the sheet is open, ServiceNotes::changed leads to check(), which swaps the content for a
 * notice once the key differs. That works only for widgets placed in column(), because the content
 * widget is hidden as a whole. The sheets change no notes themselves; they just return a choice.
 */
#include "shared/service_ui/service_panels.h"

#include "shared/service_ui/service_notes.h"
#include "shared/service_ui/service_notes_page_model.h"

#include <QGuiApplication>
#include <QScreen>

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A title is the same label in bold at 1.35 times the size, so 10 points become 13.5.
QLabel* panelText(const QString& text, QWidget* parent, bool title = false) {
    QLabel* label = serviceText(text, parent);
    if (title) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 1.35);
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The leading stretch pushes the buttons to the right. The row joins the column before it gets any
// button, so buttons added later are reparented to the column's widget and hide along with it.
QHBoxLayout* buttonRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    column->addLayout(row);
    return row;
}

// The column of a panel's rows, in a scroll at most 80% of the screen's height less `reserved` for
// what stands around it, whatever the number of rows.
QVBoxLayout* scrolledRows(QWidget* panel, QVBoxLayout* column, int reserved) {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the list. The list must already have its layout at this
    // point; rows added to that layout afterwards still show.
    scroll->setWidget(list);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With 1000 pixels available and 120 reserved the limit is 800 - 120 = 680. The floor of 200
    // keeps the rows usable on a low screen: 350 pixels less 200 reserved would leave 80. Without
    // a screen, 800 is assumed.
    scroll->setMaximumHeight(
        qMax(200, int(0.8 * (screen ? screen->availableGeometry().height() : 800)) - reserved));
    column->addWidget(scroll);
    return rows;
}

QPushButton* panelButton(const QString& text, const QString& id, QWidget* parent, bool filled) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    // Both kinds come out at least 120 by 56 pixels, the filled one through its default width, so
    // they line up in a row.
    if (filled)
        serviceFilledButton(button);
    else
        serviceTouchButton(button, 120);
    return button;
}

} // namespace

QLabel* serviceText(const QString& text, QWidget* parent, const QString& id) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!id.isEmpty())
        label->setObjectName(id);
    return label;
}

// Appends to the button's style sheet instead of replacing it. A caller with rules of its own must
// set them first, since a later setStyleSheet() would drop the size.
void serviceTouchButton(QPushButton* button, int minWidth, int minHeight) {
    button->setStyleSheet(
        button->styleSheet() +
        QStringLiteral("QPushButton { min-width: %1px; min-height: %2px; }").arg(minWidth).arg(minHeight));
}

// Replaces the whole style sheet, so anything set on the button before is lost. The fixed
// background would also cover the disabled state, which is why that state has colours of its own.
void serviceFilledButton(QPushButton* button, int minWidth) {
    button->setStyleSheet(
        QStringLiteral("QPushButton { min-width: %1px; min-height: 56px; background: #2457C5; color: white; "
                       "border: none; border-radius: 12px; padding: 0 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: #B8C2D6; color: #EEF1F6; }")
            .arg(minWidth));
}

QIcon serviceBarIcon(bool pencil, const QColor& ink) {
    // 56 device pixels at a ratio of 2 make a drawing area of 28 by 28, and the coordinates below
    // are in those units.
    QPixmap pixmap(56, 56);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (pencil) {
        // The pencil is drawn upright around the origin, then moved to the centre and turned 45
        // degrees clockwise. Its tip at (0, 11) ends near (6, 22), at the lower left.
        painter.translate(14, 14);
        painter.rotate(45);
        painter.drawRoundedRect(QRectF(-3.5, -11, 7, 17), 1, 1);
        painter.drawPolyline(QPolygonF{QPointF(-3.5, 6), QPointF(0, 11), QPointF(3.5, 6)});
    } else {
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock: from 60
        // over 280 degrees to 340, which leaves a gap of 80 at the right. The filled triangle sits
        // on the start of the arc as the arrow's head.
        painter.drawArc(QRectF(6, 6, 16, 16), 60 * 16, 280 * 16);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF{QPointF(17.5, 3.5), QPointF(22.5, 8), QPointF(16, 10)});
    }
    return QIcon(pixmap);
}

// The chevron is a label laid over the button, not an icon, because an icon would stand beside the
// text at the left. The right padding of 48 keeps long text clear of it: the chevron takes 20 plus
// a margin of 14.
QPushButton* servicePickerButton(const QString& id, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(id);
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 4px 48px 4px 16px; min-height: 56px; }"));
    QPixmap chevron(40, 40);
    chevron.setDevicePixelRatio(2);
    chevron.fill(Qt::transparent);
    QPainter painter(&chevron);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(button->palette().color(QPalette::ButtonText), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The pixmap is 20 by 20 in drawing units, again at a ratio of 2.
    painter.drawPolyline(QPolygonF{QPointF(5, 8), QPointF(10, 13), QPointF(15, 8)});
    painter.end();
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 14, 0);
    row->addStretch();
    auto* arrow = new QLabel(button);
    // Without this the label would take the clicks that land on the chevron and the button would
    // not open its sheet.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setPixmap(chevron);
    row->addWidget(arrow);
    return button;
}

// A 56-pixel square, whatever padding the window's style gives buttons: the top bar shares its
// row with the fixed buttons.
void serviceSquareButton(QPushButton* button) {
    button->setStyleSheet(
        QStringLiteral("QPushButton { min-width: 56px; max-width: 56px; min-height: 56px; padding: 0px; }"));
}

// The new list has no parent yet: the caller must add it to a layout, which then takes ownership.
// The old one bears the same object name until the event loop deletes it.
QVBoxLayout* freshList(QPointer<QWidget>& list, const QString& id, int spacing) {
    if (list) {
        // Deletion waits for the event loop, so the old list is hidden at once to keep both from
        // showing together.
        list->hide();
        list->deleteLater();
    }
    list = new QWidget;
    list->setObjectName(id);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The outer layout holds just the content widget, so that check() can hide it and put a notice in
// its place. The column is built on m_content, which therefore has to stay declared before
// m_column. The object name set here is a default that the static functions replace.
ServiceSessionPanel::ServiceSessionPanel(ServiceNotes& notes, std::optional<QString> key, QWidget* parent)
    : ServicePanel(parent), m_notes(notes), m_key(std::move(key)), m_content(new QWidget(this)),
      m_column(new QVBoxLayout(m_content)) {
    setObjectName(QStringLiteral("service-session-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    connect(&notes, &ServiceNotes::changed, this, &ServiceSessionPanel::check);
}

void ServiceSessionPanel::check() {
    // Expiry is final: if the first key comes back the content stays hidden, and further changes
    // do not add a second notice.
    if (m_expired || m_notes.sessionKey() == m_key)
        return;
    m_expired = true;
    // Hidden and not deleted, because a click handler of the content may still be running or hold
    // pointers into it.
    m_content->hide();
    auto* notice = new QWidget(this);
    notice->setObjectName(QStringLiteral("service-session-changed"));
    auto* column = new QVBoxLayout(notice);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panelText(QStringLiteral("La sesión ha cambiado"), notice, true));
    column->addWidget(
        panelText(QStringLiteral("Cierra este panel y vuelve a abrirlo con tu usuario."), notice));
    QPushButton* close =
        panelButton(QStringLiteral("Cerrar"), QStringLiteral("service-session-close"), notice, true);
    buttonRow(column)->addWidget(close);
    // An invalid QVariant means no answer, the same as "Cancelar" in the recipient and template
    // sheets.
    connect(close, &QPushButton::clicked, this, [this] { answer(QVariant()); });
    // The notice goes into the outer layout; in m_column it would be hidden together with the
    // content.
    layout()->addWidget(notice);
}

ServiceSessionPanel* ServiceSessionPanel::quickNote(ServiceNotes& notes, const QStringList& texts) {
    auto* panel = new ServiceSessionPanel(notes, notes.sessionKey());
    panel->setObjectName(QStringLiteral("quick-service-note-sheet"));
    QVBoxLayout* column = panel->column();
    column->addWidget(
        panelText(QStringLiteral("Elige una nota; revisa el destinatario antes de Enviar."), panel));
    QVBoxLayout* choices = scrolledRows(panel, column, 120);
    for (const QString& text : texts) {
        auto* choice = new QPushButton(text, choices->parentWidget());
        choice->setObjectName(QStringLiteral("quick-service-note-choice"));
        serviceTouchButton(choice, 240);
        choices->addWidget(choice);
        // The text is captured by value, since `texts` belongs to the caller and may be gone by
        // the time of the tap.
        QObject::connect(choice, &QPushButton::clicked, panel, [panel, text] { panel->answer(text); });
    }
    return panel;
}

// The answer is an index into `names`, so the caller must look it up in the same list it passed
// in, not in one refreshed since. A `current` outside the list, such as -1, marks no row.
ServiceSessionPanel* ServiceSessionPanel::recipients(ServiceNotes& notes, const QStringList& names,
                                                     int current) {
    auto* panel = new ServiceSessionPanel(notes, notes.sessionKey());
    panel->setObjectName(QStringLiteral("service-note-recipient-sheet"));
    QVBoxLayout* column = panel->column();
    column->addWidget(panelText(QStringLiteral("Para"), panel, true));
    // More is reserved than in quickNote() because a title and a cancel row stand around the list:
    // 1000 available pixels leave 600 for the rows.
    QVBoxLayout* choices = scrolledRows(panel, column, 200);
    choices->setSpacing(6);
    for (int i = 0; i < names.size(); ++i) {
        auto* choice = new QPushButton(choices->parentWidget());
        choice->setObjectName(QStringLiteral("service-note-recipient-%1").arg(i));
        // A single & in a button's text marks a shortcut key and is not shown; doubled it appears
        // as one, so "Bar & Sala" reads as written.
        choice->setText(QString(names[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
        choice->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 16px; }"));
        // Must follow the setStyleSheet() above, which would otherwise wipe out the touch size.
        serviceTouchButton(choice, 320);
        if (i == current) {
            QFont bold = choice->font();
            bold.setBold(true);
            choice->setFont(bold);
            choice->setText(QStringLiteral("✓ ") + choice->text());
        }
        choices->addWidget(choice);
        QObject::connect(choice, &QPushButton::clicked, panel, [panel, i] { panel->answer(i); });
    }
    QPushButton* cancel = panelButton(QStringLiteral("Cancelar"),
                                      QStringLiteral("service-note-recipient-cancel"), panel, false);
    buttonRow(column)->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { panel->answer(QVariant()); });
    return panel;
}

// The answer is true or false. The notice of a changed session answers with an invalid QVariant,
// which toBool() also reads as false, so nobody confirms by closing it. The count serves the title
// alone; which notes are meant is up to the caller.
ServiceSessionPanel* ServiceSessionPanel::clearOld(ServiceNotes& notes, int count) {
    auto* panel = new ServiceSessionPanel(notes, notes.sessionKey());
    panel->setObjectName(QStringLiteral("service-notes-clear-sheet"));
    QVBoxLayout* column = panel->column();
    column->addWidget(panelText(ServiceNotesPageModel::clearTitle(count), panel, true));
    column->addWidget(
        panelText(QStringLiteral("Se quitan las notas leídas y las que enviaste. Las que aún no has "
                                 "leído se quedan. El TPV conserva su registro."),
                  panel));
    QHBoxLayout* row = buttonRow(column);
    QPushButton* cancel =
        panelButton(QStringLiteral("Cancelar"), QStringLiteral("service-notes-clear-cancel"), panel, false);
    QPushButton* remove =
        panelButton(QStringLiteral("Eliminar"), QStringLiteral("service-notes-clear-confirm"), panel, true);
    row->addWidget(cancel);
    row->addWidget(remove);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { panel->answer(false); });
    QObject::connect(remove, &QPushButton::clicked, panel, [panel] { panel->answer(true); });
    return panel;
}

// Saving answers the raw text of the editor, not yet split into lines. An emptied editor gives a
// valid empty string, which differs from the invalid QVariant of a cancel, so removing every quick
// note can be told from leaving the sheet.
ServiceSessionPanel* ServiceSessionPanel::templates(ServiceNotes& notes, const QStringList& texts) {
    auto* panel = new ServiceSessionPanel(notes, notes.sessionKey());
    panel->setObjectName(QStringLiteral("service-templates-sheet"));
    QVBoxLayout* column = panel->column();
    column->addWidget(panelText(QStringLiteral("Mis notas rápidas"), panel, true));
    column->addWidget(panelText(
        QStringLiteral("Una nota por línea, hasta 12. Solo cambia tus accesos; no envía ningún mensaje."),
        panel));
    column->addWidget(panelText(QStringLiteral("Notas rápidas"), panel));
    auto* field = new QPlainTextEdit(texts.join(QLatin1Char('\n')), panel);
    field->setObjectName(QStringLiteral("service-templates-text"));
    field->setAccessibleName(QStringLiteral("Notas rápidas"));
    const int line = field->fontMetrics().lineSpacing();
    // Room for 3 to 10 lines: with a line spacing of 20 that is 76 to 216 pixels, and longer text
    // scrolls.
    field->setMinimumHeight(3 * line + 16);
    field->setMaximumHeight(10 * line + 16);
    field->setMinimumWidth(420);
    // At most 1212 characters: what a longer paste brings is cut.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const QString text = field->toPlainText();
        // setPlainText() raises textChanged again, but the text is then exactly 1212 long and
        // fails this test, so the recursion ends after one step.
        if (text.size() > 1212)
            field->setPlainText(text.left(1212));
    });
    column->addWidget(field);
    // Giving focus to the panel puts the cursor in the editor.
    panel->setFocusProxy(field);
    QHBoxLayout* row = buttonRow(column);
    QPushButton* cancel =
        panelButton(QStringLiteral("Cancelar"), QStringLiteral("service-templates-cancel"), panel, false);
    QPushButton* save =
        panelButton(QStringLiteral("Guardar"), QStringLiteral("service-templates-save"), panel, true);
    row->addWidget(cancel);
    row->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { panel->answer(QVariant()); });
    QObject::connect(save, &QPushButton::clicked, panel,
                     [panel, field] { panel->answer(field->toPlainText()); });
    return panel;
}

} // namespace norvan
