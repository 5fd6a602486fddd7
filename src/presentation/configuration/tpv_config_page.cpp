/*
 * Builds the widgets of the terminal options from TpvConfigModel and sends each tap back to it.
 * Widgets are not updated in place: when the model emits changed(), redraw() discards the whole
 * list and builds another from the model's present state. Handlers therefore capture keys and ids
 * by value, not references to rows or employees. Plain option changes call the model directly,
 * while staff changes, which may have to ask something first, are coroutines passed to start().
 * The page opens with a loading panel and loads once the event loop runs.
 */
#include "presentation/configuration/tpv_config_page.h"

#include "data/store/pos_store.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A row of the page: a tap away from its own controls does what the row says.
TapFrame* tpvRow(QWidget* parent) {
    // No tap action is set here; callers assign onTap on the rows where a tap should do something.
    auto* row = new TapFrame(parent);
    row->setMinimumHeight(56);
    return row;
}

// The muted colour is the palette's placeholder colour at the moment the label is built, written
// over its normal text colour.
QLabel* tpvMutedText(const QString& text, QWidget* parent) {
    QLabel* label = wrappedLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// A block's heading: a bold title over its explanation.
QWidget* tpvBlockHeader(const QString& title, const QString& text, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 12, 0, 4);
    column->setSpacing(2);
    column->addWidget(wrappedLabel(title, header, true));
    column->addWidget(tpvMutedText(text, header));
    return header;
}

// A check box the size of a fingertip.
QCheckBox* tpvBox(const QString& id, bool on, const QString& name, QWidget* parent) {
    // The box carries no text, so the accessible name is what tells a screen reader what it
    // switches. The widget measures 48 while the drawn indicator measures 28; the rest is room for
    // the finger.
    auto* box = new QCheckBox(parent);
    box->setObjectName(id);
    box->setChecked(on);
    box->setMinimumSize(48, 48);
    box->setAccessibleName(name);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 28px; height: 28px; }"));
    return box;
}

// The help of a row, shown for 8 seconds when the ring is touched.
QToolButton* tpvInfoButton(const QString& help, QWidget* parent) {
    auto* info = new QToolButton(parent);
    info->setIcon(symbolIcon(Symbol::info, parent->palette().color(QPalette::ButtonText)));
    info->setIconSize(QSize(24, 24));
    info->setAutoRaise(true);
    info->setToolTip(help);
    info->setAccessibleName(QStringLiteral("Ayuda"));
    // A finger does not hover, so the tooltip set above needs this explicit call. The point (0,
    // height) puts it at the button's lower left corner.
    QObject::connect(info, &QToolButton::clicked, info, [info, help] {
        QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), help, info, QRect(), 8000);
    });
    return info;
}

// A switch with its title and explanation; the box shows what is stored until the change lands.
QWidget* tpvSwitchRow(const QString& title, const QString& text, const QString& id, bool on,
                      std::function<void(bool)> change, QWidget* parent) {
    TapFrame* row = tpvRow(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wrappedLabel(title, row, true));
    texts->addWidget(tpvMutedText(text, row));
    line->addLayout(texts, 1);
    QCheckBox* box = tpvBox(id, on, title, row);
    line->addWidget(box);
    // Qt has already flipped the box when clicked arrives. It is put back because the change may
    // still be declined or refused, and one that is stored brings a newly built row anyway.
    // setChecked() does not emit clicked, so this does not call itself again.
    QObject::connect(box, &QCheckBox::clicked, box, [box, on, change] {
        box->setChecked(on);
        change(!on);
    });
    // Asks for the same change as the box, but has nothing to put back. The wanted state is the
    // opposite of the one the row was built with, which holds because each reload builds the row
    // again.
    row->onTap = [on, change] { change(!on); };
    return row;
}

QLabel* tpvBadge(const Employee& employee, QWidget* parent) {
    auto* badge = new QLabel(TpvConfigModel::badgeLetter(employee), parent);
    // The style's radius of 20 on this 40 by 40 label draws a circle; change both together.
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    // The number is read as packed ARGB, but name() returns only the #rrggbb part, so transparency
    // is dropped: 0x80336699 is painted as #336699.
    const QColor colour = QColor::fromRgba(static_cast<QRgb>(employee.color));
    badge->setStyleSheet(
        themed(QStringLiteral("QLabel { background: %1; color: {onFilled}; border-radius: 20px; "
                              "font-weight: 700; }")
                   .arg(colour.name())));
    return badge;
}

} // namespace

TpvConfigPage::TpvConfigPage(PosStore& store, Prompts& prompts, const TpvPageRequest& request, Notice notice,
                             QWidget* parent)
    : QWidget(parent), m_prompts(prompts),
      m_model(new TpvConfigModel(store, prompts, request.sections, request.keys, request.showExtras, this)),
      m_path(store.databasePath()) {
    setObjectName(QStringLiteral("tpv-config-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = touchList(QStringLiteral("tpv-config-list"), this);
    outer->addWidget(m_scroll, 1);
    // Connected before the load is scheduled, because changed() is what replaces the loading panel
    // with the list.
    connect(m_model, &TpvConfigModel::changed, this, &TpvConfigPage::redraw);
    // The notice is optional and is skipped while the page is hidden. The model's error() keeps a
    // text for the head of the list, so a message missed here can still be read there.
    connect(m_model, &TpvConfigModel::failed, this, [this, notice](const QString& text) {
        if (notice && isVisible())
            notice(text);
    });
    // The model has not loaded yet, so this first call only puts up the loading panel.
    redraw();
    // Once shown: the page opens at once, and closing it first drops the load.
    QTimer::singleShot(0, this, [this] { m_model->load(); });
}

// A slot cannot await, so the model's coroutines are handed over here, together with the path of
// the database this page was opened on.
void TpvConfigPage::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_path);
}

void TpvConfigPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the number of columns changes, not on every pixel of a resize. The 32 is
    // the list's left and right margin of 16 each: a width of 1111 leaves 1079 and 2 columns,
    // while 1112 leaves 1080 and 3.
    if (!m_model->loading() && TpvConfigModel::gridColumns(width() - 32) != m_builtColumns)
        redraw();
}

void TpvConfigPage::redraw() {
    // Read before the list is taken out, because an empty scroll area has no position to keep.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The old list may hold the control whose signal got here.
    if (QWidget* old = m_scroll->takeWidget()) {
        // takeWidget() gives up ownership, so the list has to be deleted here. Deletion waits for
        // the event loop, and hiding keeps the old list off the screen until then.
        old->hide();
        old->deleteLater();
    }
    // Leaves before m_builtColumns is set; resizeEvent() makes no comparison in this state either.
    if (m_model->loading()) {
        m_scroll->setWidget(loadingPanel(m_scroll));
        return;
    }
    auto* list = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    // The message heads the list without replacing it: the sections below are still built, with
    // the staff and counters of the last load that succeeded.
    if (!m_model->error().isEmpty()) {
        QLabel* error = wrappedLabel(m_model->error(), list, true);
        error->setObjectName(QStringLiteral("tpv-config-error"));
        error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
        column->addWidget(error);
    }
    // Has to come before addOptionRows(), which divides by it. It also records what resizeEvent()
    // compares the next width with.
    m_builtColumns = TpvConfigModel::gridColumns(width() - 32);
    for (const TpvConfigSection& section : m_model->sections()) {
        if (!section.title.isEmpty()) {
            QLabel* title = wrappedLabel(section.title, list, true);
            title->setObjectName(QStringLiteral("tpv-section-") + section.name);
            column->addWidget(title);
        }
        addOptionRows(section.rows, column, list);
        if (!section.extras)
            continue;
        // The model sets extras for two sections only, so whatever is not the counters is the
        // security section.
        if (section.name == TpvConfigModel::counters)
            addCounters(column, list);
        else
            addSecurity(column, list);
    }
    column->addStretch();
    m_scroll->setWidget(list);
    // The new list gets its final height only when its layout has run; set right now, the old
    // position could be cut to a range that is still too short. With the scroll area as context,
    // the call is dropped if that is destroyed first.
    QTimer::singleShot(0, m_scroll,
                       [scroll = m_scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
}

void TpvConfigPage::addOptionRows(const QList<TpvOptionRow>& rows, QVBoxLayout* column, QWidget* list) {
    // Without this, a section that consists only of its extra block would get an empty grid and
    // the spacing around it.
    if (rows.isEmpty())
        return;
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    // Equal stretch keeps all columns the same width even when some have no cell, as with 2
    // options in 3 columns.
    for (int i = 0; i < m_builtColumns; ++i)
        grid->setColumnStretch(i, 1);
    // Fills row by row: with 3 columns, index 4 lands in row 4 / 3 = 1 and column 4 % 3 = 1.
    for (int i = 0; i < rows.size(); ++i)
        grid->addWidget(optionRow(rows.at(i), list), i / m_builtColumns, i % m_builtColumns);
    column->addLayout(grid);
}

// A flag's box sits on the label's line, while the wider stepper and picker go below it. The key
// is part of the object name, so each option's frame can be found by it.
QWidget* TpvConfigPage::optionRow(const TpvOptionRow& row, QWidget* parent) {
    TapFrame* frame = tpvRow(parent);
    frame->setObjectName(QStringLiteral("option-") + row.key);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 8, 8, 8);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    QLabel* label = row.prepared ? tpvMutedText(row.label, frame) : wrappedLabel(row.label, frame, true);
    top->addWidget(label, 1);
    if (row.control == TpvControl::flag)
        top->addWidget(optionControl(row, frame));
    top->addWidget(tpvInfoButton(row.help, frame), 0, Qt::AlignTop);
    column->addLayout(top);
    // A prepared option shows its help in the row itself, not just behind the info button, so that
    // the note about having no effect yet is seen without a tap.
    if (row.prepared)
        column->addWidget(tpvMutedText(row.help, frame));
    if (row.control != TpvControl::flag)
        column->addWidget(optionControl(row, frame));
    // The box of a prepared flag is disabled, so its frame gets no action either; otherwise a tap
    // beside the box would still change the option.
    if (row.control == TpvControl::flag && !row.prepared) {
        const QString key = row.key;
        frame->onTap = [this, key] { m_model->toggleFlag(key); };
    }
    return frame;
}

QWidget* TpvConfigPage::optionControl(const TpvOptionRow& row, QWidget* parent) {
    const QString key = row.key;
    // The base for the names of the inner controls, which add -box, -less, -value, -more or
    // -choice to it.
    const QString id = QStringLiteral("option-") + key;
    if (row.control == TpvControl::flag) {
        QCheckBox* box = tpvBox(id + QStringLiteral("-box"), row.checked, row.label, parent);
        box->setEnabled(!row.prepared);
        // clicked reports user input and not the setChecked() in tpvBox(), so building a row saves
        // nothing. The argument is already the new state and is saved without a question; a
        // refused save is undone on screen by the model's reload.
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) { m_model->setFlag(key, on); });
        return box;
    }
    if (row.control == TpvControl::stepper) {
        auto* stepper = new QWidget(parent);
        auto* line = new QHBoxLayout(stepper);
        line->setContentsMargins(0, 0, 0, 0);
        QPushButton* less = stepperKey(false, id + QStringLiteral("-less"), QStringLiteral("Menos"), stepper);
        // The same test that TpvConfigModel::step() repeats on the stored value: at value 0 with
        // lower limit 0 and step 1, -1 is out of range and the key is disabled.
        less->setEnabled(row.canLess());
        auto* value = new QLabel(row.valueText, stepper);
        value->setObjectName(id + QStringLiteral("-value"));
        value->setAlignment(Qt::AlignCenter);
        // Keeps the plus key from moving as the text changes between, say, "5" and "120".
        value->setMinimumWidth(72);
        QPushButton* more = stepperKey(true, id + QStringLiteral("-more"), QStringLiteral("Más"), stepper);
        more->setEnabled(row.canMore());
        connect(less, &QPushButton::clicked, this, [this, key] { m_model->step(key, -1); });
        connect(more, &QPushButton::clicked, this, [this, key] { m_model->step(key, 1); });
        line->addWidget(less);
        line->addWidget(value);
        line->addWidget(more);
        line->addStretch();
        return stepper;
    }
    auto* combo = new ChoicePicker(m_prompts, id + QStringLiteral("-choice"), row.label, parent);
    for (const auto& [value, label] : row.choices)
        combo->addItem(label, value);
    // This is -1 when the stored value is none of the choices, and it is passed on as it is
    // instead of falling back to the first item.
    combo->setCurrentIndex(row.selected);
    combo->setEnabled(!row.prepared);
    // The handler outlives the row, so it keeps its own copy. Items were added in this same order,
    // which lets the index find the value to save; an index outside the list is ignored.
    const QList<std::pair<QString, QString>> choices = row.choices;
    connect(combo, &ChoicePicker::activated, this, [this, key, choices](int index) {
        if (index >= 0 && index < choices.size())
            m_model->choose(key, choices.at(index).first);
    });
    return combo;
}

void TpvConfigPage::addCounters(QVBoxLayout* column, QWidget* list) {
    column->addWidget(
        tpvBlockHeader(QStringLiteral("Contadores de documentos"),
                       QStringLiteral("Solo lectura. Las series de control local no se editan; en "
                                      "modo real se ajustarán con auditoría."),
                       list));
    int index = 0;
    for (const auto& [label, count] : m_model->documentCounters()) {
        auto* row = new QFrame(list);
        row->setFrameShape(QFrame::StyledPanel);
        row->setMinimumHeight(56);
        // Named by position, counter-0, counter-1 and so on, so a name depends on the order of the
        // counters and not on their labels.
        row->setObjectName(QStringLiteral("counter-") + QString::number(index++));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(wrappedLabel(label, row, true), 1);
        line->addWidget(new QLabel(QString::number(count), row));
        column->addWidget(row);
    }
}

// Goes over the same employees four times: a card for each, a switch for each owner, one for each
// manager, and a service PIN row for each. The switches and buttons start model coroutines, and
// the reload after a change builds the whole block again.
void TpvConfigPage::addSecurity(QVBoxLayout* column, QWidget* list) {
    TpvConfigModel* model = m_model;
    column->addWidget(tpvBlockHeader(
        QStringLiteral("PIN y accesos del equipo"),
        QStringLiteral(
            "Cambia los PIN aquí. Para no pedirlos al trabajar, configura el acceso local por rol o "
            "persona y el móvil por empleado. El PIN de Administración no se elimina. Los móviles no "
            "pueden cambiar estos ajustes."),
        list));
    // A copy, cheap because QList shares its data until written to. The handlers below still
    // capture just the id, as the model's list is replaced on each load.
    const QList<Employee> employees = model->employees();
    for (const Employee& employee : employees) {
        const QString id = employee.id;
        auto* card = new QFrame(list);
        card->setFrameShape(QFrame::StyledPanel);
        card->setObjectName(QStringLiteral("staff-card-") + id);
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(12, 8, 12, 8);
        auto* head = new QHBoxLayout;
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(wrappedLabel(employee.name, card, true));
        names->addWidget(tpvMutedText(TpvConfigModel::cardSubtitle(employee), card));
        head->addLayout(names, 1);
        QPushButton* change =
            sheetButton(QStringLiteral("Cambiar PIN"), QStringLiteral("staff-full-pin-") + id, card);
        connect(change, &QPushButton::clicked, this, [this, model, id] { start(model->changePin(id)); });
        head->addWidget(change);
        rows->addLayout(head);
        // Owners get no such switch, so this page offers no way to deactivate one.
        if (employee.role != StaffRole::owner)
            rows->addWidget(tpvSwitchRow(
                QStringLiteral("Acceso activo"),
                QStringLiteral("Desactivar conserva su historial y sus fichajes."),
                QStringLiteral("staff-active-") + id, employee.active,
                [this, model, id](bool on) { start(model->setActive(id, on)); }, card));
        // Shown for all roles, with a different explanation for an owner. An employee missing from
        // the model's login choices, such as an inactive one, appears as off.
        rows->addWidget(tpvSwitchRow(
            QStringLiteral("Entrar al comandero sin PIN"),
            employee.role == StaffRole::owner
                ? QStringLiteral(
                      "Requiere «trabajar como encargado sin PIN». No da acceso de propietario al móvil.")
                : QStringLiteral("Solo en móviles enlazados. Conserva los permisos de esta persona, incluido "
                                 "cobrar si lo tiene autorizado."),
            QStringLiteral("staff-pda-pinless-") + id, model->pdaPinless(id),
            [this, model, id](bool on) { start(model->setPdaPinless(id, on)); }, card));
        column->addWidget(card);
    }
    for (int i = 0; i < 2; ++i) {
        auto* divider = new QFrame(list);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
    }
    for (const Employee& employee : employees) {
        if (employee.role != StaffRole::owner)
            continue;
        const QString id = employee.id;
        // Unlike pdaPinless(), which reads what load() collected, ownerManagerAccess() here and
        // localPinless() below go through TpvOperations while the row is being built.
        column->addWidget(tpvSwitchRow(
            employee.name + QStringLiteral(" · trabajar como encargado sin PIN"),
            QStringLiteral("En servicio usa los permisos de encargado. Administración conserva tu PIN; el "
                           "comandero se configura por separado arriba."),
            QStringLiteral("owner-manager-access-") + id, model->ownerManagerAccess(employee),
            [this, model, id](bool on) { start(model->setOwnerManagerAccess(id, on)); }, list));
    }
    for (const Employee& employee : employees) {
        // The role alone decides, so a deactivated manager is listed too.
        if (employee.role != StaffRole::manager)
            continue;
        const QString id = employee.id;
        column->addWidget(tpvSwitchRow(
            employee.name + QStringLiteral(" · entrar sin PIN en este terminal"),
            QStringLiteral(
                "Da sus permisos de encargado a quien toque su nombre. Administración conserva el PIN; "
                "el comandero se configura por separado arriba."),
            QStringLiteral("manager-pinless-") + id, model->localPinless(employee),
            [this, model, id](bool on) { start(model->setManagerPinless(id, on)); }, list));
    }
    column->addWidget(
        tpvBlockHeader(QStringLiteral("PIN de servicio (4 cifras)"),
                       QStringLiteral("Necesario para los roles que entran con PIN corto. No sirve "
                                      "para acciones sensibles: esas piden el PIN completo."),
                       list));
    // Nobody is filtered out, not even people whose role does not enter with the short PIN;
    // serviceLine() states the role's access next to whether a PIN exists.
    for (const Employee& employee : employees) {
        const QString id = employee.id;
        auto* row = new QFrame(list);
        row->setFrameShape(QFrame::StyledPanel);
        row->setMinimumHeight(56);
        row->setObjectName(QStringLiteral("service-pin-row-") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        line->addWidget(tpvBadge(employee, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wrappedLabel(employee.name, row, true));
        texts->addWidget(tpvMutedText(model->serviceLine(employee), row));
        line->addLayout(texts, 1);
        // Only the caption depends on whether a PIN exists. Both lead to editServicePin(), which
        // asks for the new PIN twice and not for the old one.
        QPushButton* edit =
            sheetButton(employee.hasServicePin ? QStringLiteral("Cambiar") : QStringLiteral("Crear"),
                        QStringLiteral("service-pin-") + id, row);
        connect(edit, &QPushButton::clicked, this, [this, model, id] { start(model->editServicePin(id)); });
        line->addWidget(edit);
        column->addWidget(row);
    }
    // Fixed information without a handler. It stands outside the loops, so it closes the block
    // even when the staff list is empty.
    auto* closing = new QFrame(list);
    closing->setFrameShape(QFrame::StyledPanel);
    closing->setMinimumHeight(56);
    closing->setObjectName(QStringLiteral("deleted-lines-history"));
    auto* line = new QHBoxLayout(closing);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    auto* lock = new QLabel(closing);
    lock->setPixmap(symbolIcon(Symbol::padlock, palette().color(QPalette::WindowText)).pixmap(24, 24));
    line->addWidget(lock);
    auto* texts = new QVBoxLayout;
    texts->addWidget(wrappedLabel(QStringLiteral("Histórico de líneas eliminadas"), closing, true));
    texts->addWidget(
        tpvMutedText(QStringLiteral("Siempre activo en Norvan. Consulta el informe en Acciones → "
                                    "Documentos → Líneas eliminadas."),
                     closing));
    line->addLayout(texts, 1);
    column->addWidget(closing);
}

QWidget* tpvConfigScreen(PosStore& store, Prompts& prompts, const TpvPageRequest& request,
                         TpvConfigPage::Notice notice, QWidget* parent) {
    auto* screen = new QWidget(parent);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    // The note is placed outside the AccessScope, so it does not depend on what the scope shows.
    if (!request.note.isEmpty()) {
        QLabel* note = wrappedLabel(request.note, screen);
        note->setObjectName(QStringLiteral("tpv-config-note"));
        column->addWidget(note);
    }
    // The scope receives a function that builds the page, not a finished page. That function may
    // run after this one has returned, so it copies request and notice; store and prompts are held
    // by reference and must outlive the screen.
    column->addWidget(new AccessScope(
                          store, QString(), true, false,
                          [&store, &prompts, request, notice](QWidget* holder) {
                              return new TpvConfigPage(store, prompts, request, notice, holder);
                          },
                          {}, screen),
                      1);
    return screen;
}

} // namespace norvan
