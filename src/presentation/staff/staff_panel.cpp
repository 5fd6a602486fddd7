/*
 * Builds the staff sheet's two pages, one for clocking and monthly records and one for
 * permissions, and keeps them in step with one StaffPanelModel. Taps and typing go to the model;
 * its changed signal leads to redraw, which copies the model's state into the widgets. Clocking,
 * exports and corrections are coroutines and go through start. The constructor builds both pages
 * before the first redraw, which uses widgets from both, and connects the signal before it asks
 * the model to load. The records and the people are rebuilt only when they differ from the copy
 * last shown.
 */
#include "presentation/staff/staff_panel.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/labels.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/prompts/date_sheet.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_draft_scope.h"
#include "presentation/shell/theme.h"
#include "presentation/staff/staff_record_delegate.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

// A permission's line: the mark (empty, crossed or ticked), its label and what the map says.
class StaffPermissionLine : public QAbstractButton {
public:
    StaffPermissionLine(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A tap on the line leaves the focus where it was, for instance in the alias field.
        setFocusPolicy(Qt::NoFocus);
    }
    // No value leaves the box empty, false crosses it, and true fills and ticks it. The subtitle
    // also becomes the accessible description, because the painted mark says nothing to a screen
    // reader.
    void display(std::optional<bool> value, const QString& subtitle) {
        m_value = value;
        m_subtitle = subtitle;
        setAccessibleDescription(subtitle);
        update();
    }
    QSize sizeHint() const override { return {360, 56}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        const QRect box(8, (height() - 26) / 2, 26, 26);
        painter.setPen(QPen(colours.color(QPalette::Text), 2));
        painter.setBrush(m_value && *m_value ? colours.color(QPalette::Highlight) : QColor(Qt::transparent));
        painter.drawRoundedRect(box, 4, 4);
        if (m_value && *m_value) {
            painter.setPen(QPen(colours.color(QPalette::HighlightedText), 3));
            QPainterPath tick;
            tick.moveTo(box.left() + 6, box.center().y());
            tick.lineTo(box.left() + 11, box.bottom() - 7);
            tick.lineTo(box.right() - 5, box.top() + 7);
            painter.drawPath(tick);
        } else if (m_value) {
            painter.setPen(QPen(themeColor(Role::danger), 3));
            painter.drawLine(box.topLeft() + QPoint(7, 7), box.bottomRight() - QPoint(7, 7));
            painter.drawLine(box.topRight() + QPoint(-7, 7), box.bottomLeft() + QPoint(7, -7));
        }
        const QRect text(box.right() + 14, 4, width() - box.right() - 18, height() - 8);
        QFont title = font();
        title.setWeight(QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(colours.color(QPalette::Text));
        // Title and subtitle share one rectangle, the first held to its top and the second to its
        // bottom. The title is cut with an ellipsis, measured in the same semi-bold font that
        // paints it.
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(title).elidedText(this->text(), Qt::ElideRight, text.width()));
        painter.setFont(font());
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, m_subtitle);
    }

private:
    std::optional<bool> m_value;
    QString m_subtitle;
};

QLineEdit* staffPanelField(const QString& placeholder, const QString& id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(48);
    return field;
}

QLabel* staffPanelCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from reading a caption as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Writes only a text that differs, because setText moves the cursor to the end and clears the undo
// history. A redraw during typing therefore leaves the field alone as long as the model holds the
// same text.
void setFieldText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// The model is a child of the panel and exists before the body runs, since the register page reads
// its earliest and latest months while it is being built.
StaffPanel::StaffPanel(PosStore& store, Prompts& prompts, const QString& accessKey, QWidget* parent)
    : Sheet(parent), m_model(new StaffPanelModel(store, prompts, this)), m_prompts(prompts),
      m_path(store.databasePath()) {
    setObjectName(QStringLiteral("staff-panel"));
    setRouteName(QStringLiteral("staff-panel"));
    // "Cerrar" closes it; a tap beside it would drop a typed alias or discount.
    setDismissible(false);
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->addWidget(sheetTitle(QStringLiteral("Equipo y registro de jornada"), form), 1);
    QPushButton* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("staff-close"), form);
    // Closing carries no result: openStaffPanel ignores the value and reloads in any case.
    connect(close, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    top->addWidget(close);
    layout->addLayout(top);
    QLabel* notice = sheetText(StaffPanelModel::notice, QStringLiteral("staff-notice"), form);
    notice->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(notice);

    auto* chips = new QHBoxLayout;
    m_registerChip = sheetChip(QStringLiteral("Fichajes"), QStringLiteral("staff-tab-register"), form, 48);
    m_permissionsChip =
        sheetChip(QStringLiteral("Permisos y alias"), QStringLiteral("staff-tab-permissions"), form, 48);
    // The chips cut their text to the width they get: a share of the row, not their own hint.
    chips->addWidget(m_registerChip, 1);
    chips->addWidget(m_permissionsChip, 1);
    chips->addStretch(2);
    connect(m_registerChip, &QPushButton::clicked, this, [this] { m_model->setTab(StaffTab::timeRegister); });
    connect(m_permissionsChip, &QPushButton::clicked, this,
            [this] { m_model->setTab(StaffTab::permissions); });
    layout->addLayout(chips);
    // The error or where an export went, in a line kept for them: «Registro guardado en …» coming
    // pushed the buttons from under the finger.
    auto* status = new QWidget(form);
    auto* statusLines = new QVBoxLayout(status);
    statusLines->setContentsMargins(0, 0, 0, 0);
    statusLines->setSpacing(4);
    m_error = sheetError(QStringLiteral("staff-error"), status);
    statusLines->addWidget(m_error);
    m_saved = sheetText(QString(), QStringLiteral("staff-saved"), status);
    m_saved->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLines->addWidget(m_saved);
    // The height of one line is measured with a sample letter, after polishing so that the style's
    // font counts. As a minimum on the parent it holds the room even while both labels are hidden.
    m_saved->ensurePolished();
    m_saved->setText(QStringLiteral("M"));
    status->setMinimumHeight(m_saved->heightForWidth(400));
    m_saved->clear();
    layout->addWidget(status);

    m_tabs = new QStackedWidget(form);
    // The order matters: redraw picks the register page as index 0 and the permissions page as
    // index 1.
    m_tabs->addWidget(registerTab());
    m_tabs->addWidget(permissionsTab());
    layout->addWidget(m_tabs, 1);

    scopedForm(this, form, accessKey);
    // Connected before load, so that a change the model reports while loading is drawn. The direct
    // redraw shows the starting state without waiting for a signal.
    connect(m_model, &StaffPanelModel::changed, this, &StaffPanel::redraw);
    redraw();
    m_model->load();
}

QSize StaffPanel::sizeHint() const {
    // A body of 900 by 560 under the title, the notice and the tabs.
    return {948, 760};
}

// The click handlers can't await a coroutine, so they hand it over here together with the database
// path kept since construction.
void StaffPanel::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_path);
}

QWidget* StaffPanel::registerTab() {
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* clocks = new QHBoxLayout;
    for (const ClockKind& kind : StaffPanelModel::clockKinds()) {
        QPushButton* button = sheetButton(kind.label, QStringLiteral("staff-clock-") + kind.kind, tab);
        // A copy for the lambda, which outlives the loop and its reference. The buttons are also
        // collected so that redraw can disable them while the model is busy.
        const QString key = kind.kind;
        connect(button, &QPushButton::clicked, this, [this, key] { start(m_model->clock(key)); });
        m_clockButtons.append(button);
        clocks->addWidget(button);
    }
    clocks->addStretch();
    column->addLayout(clocks);

    auto* month = new QHBoxLayout;
    month->addWidget(staffPanelCaption(QStringLiteral("Mes"), tab));
    // The date sheet's lists of months and years: a typed «aaaa-MM» wanted the keyboard.
    m_month = new ChoicePicker(m_prompts, QStringLiteral("staff-month"), QStringLiteral("Mes"), tab);
    // All twelve names go in first so that the width covers the longest. The constructor's redraw
    // then cuts the list to the months the chosen year offers.
    for (int each = 1; each <= 12; ++each)
        m_month->addItem(monthName(each), each);
    m_month->keepWidestWidth();
    m_month->ensurePolished();
    // As wide as the longest name whichever months the year offers: the buttons after it stay put.
    auto* monthRoom = new QWidget(tab);
    auto* monthHolder = new QHBoxLayout(monthRoom);
    monthHolder->setContentsMargins(0, 0, 0, 0);
    monthHolder->addWidget(m_month);
    monthRoom->setMinimumWidth(m_month->sizeHint().width());
    month->addWidget(monthRoom);
    m_year = new ChoicePicker(m_prompts, QStringLiteral("staff-year"), QStringLiteral("Año"), tab);
    // Both end years are included, so a range within one year still gives one entry.
    for (int year = m_model->earliestMonth().year(); year <= m_model->latestMonth().year(); ++year)
        m_year->addItem(QString::number(year), year);
    m_year->keepWidestWidth();
    month->addWidget(m_year);
    // The month comes from the item's data, not its index: in a list that starts in March, index 0
    // means month 3. Day 1 exists in every month, so the date is valid.
    connect(m_month, &ChoicePicker::activated, this, [this](int index) {
        m_model->showMonth(QDate(m_model->chosenMonth().year(), m_month->itemData(index).toInt(), 1));
    });
    connect(m_year, &ChoicePicker::activated, this, [this](int index) {
        const int year = m_year->itemData(index).toInt();
        // The same month of that year, or the nearest it offers.
        const QList<int> months = monthsWithin(year, m_model->earliestMonth(), m_model->latestMonth());
        // With March to December on offer, a chosen January becomes March, while June stays June.
        // The list must not be empty here, as first and last need an element; the year comes from
        // a picker filled between the earliest and latest months.
        const int wanted = std::clamp(m_model->chosenMonth().month(), months.first(), months.last());
        m_model->showMonth(QDate(year, wanted, 1));
    });
    QPushButton* consult = sheetButton(QStringLiteral("Consultar"), QStringLiteral("staff-load"), tab);
    connect(consult, &QPushButton::clicked, this, [this] { m_model->load(); });
    month->addWidget(consult);
    month->addStretch();
    QPushButton* csv = sheetButton(QStringLiteral("CSV mensual"), QStringLiteral("staff-export-csv"), tab);
    connect(csv, &QPushButton::clicked, this, [this] { start(m_model->exportMonth(false)); });
    month->addWidget(csv);
    QPushButton* pdf = sheetButton(QStringLiteral("PDF mensual"), QStringLiteral("staff-export-pdf"), tab);
    connect(pdf, &QPushButton::clicked, this, [this] { start(m_model->exportMonth(true)); });
    month->addWidget(pdf);
    column->addLayout(month);
    m_hours = sheetText(QString(), QStringLiteral("staff-hours"), tab);
    column->addWidget(m_hours);

    m_records = new QListWidget(tab);
    m_records->setObjectName(QStringLiteral("staff-records"));
    m_records->setSelectionMode(QAbstractItemView::NoSelection);
    m_records->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view then takes one item's size for all of them, so the delegate must give every row the
    // same height.
    m_records->setUniformItemSizes(true);
    QScroller::grabGesture(m_records->viewport(), QScroller::TouchGesture);
    m_delegate = new StaffRecordDelegate(m_records);
    m_records->setItemDelegate(m_delegate);
    // The delegate reports a row number, which is looked up in m_listed, the copy the rows were
    // filled from. The bounds check drops a row that no longer exists.
    connect(m_delegate, &StaffRecordDelegate::correctRequested, this, [this](int row) {
        if (row >= 0 && row < m_listed.size())
            start(m_model->correct(m_listed.at(row)));
    });
    column->addWidget(m_records, 1);
    return tab;
}

QWidget* StaffPanel::permissionsTab() {
    QScrollArea* scroll = touchList(QStringLiteral("staff-permissions"), nullptr);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 12, 12);
    column->setSpacing(8);

    // Left empty here: redrawPeople fills it with the role and employee buttons and replaces them
    // when the staff changes.
    m_people = new QWidget(body);
    new FlowLayout(m_people, 8);
    column->addWidget(m_people);
    m_heading = sheetTitle(QString(), body);
    m_heading->setObjectName(QStringLiteral("staff-permissions-heading"));
    column->addWidget(m_heading);

    m_personBox = new QWidget(body);
    auto* person = new QHBoxLayout(m_personBox);
    person->setContentsMargins(0, 0, 0, 0);
    person->addWidget(staffPanelCaption(QStringLiteral("Alias corto para comandas"), m_personBox));
    m_alias = staffPanelField(QString(), QStringLiteral("staff-alias"), m_personBox);
    m_alias->setMaximumWidth(220);
    // textEdited fires for the user's typing but not for setText, so a redraw that fills the field
    // doesn't send the text back to the model. The discount field relies on the same.
    connect(m_alias, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->setAliasText(text); });
    person->addWidget(m_alias);
    for (int i = 0; i < StaffPanelModel::colours().size(); ++i) {
        // Button i stands for colour i of the model's list. Redraw uses the same index to place
        // the tick, so the buttons must be added in that order.
        const qint64 colour = StaffPanelModel::colours().at(i);
        QPushButton* button = sheetButton(QString(), QStringLiteral("staff-colour-%1").arg(i), m_personBox);
        QColor tint = QColor::fromRgba(QRgb(colour));
        // Only the background is softened, to an alpha of 0.2, which HexArgb writes as 33 in front
        // of the colour. The click sends the model the full colour.
        tint.setAlphaF(0.2f);
        button->setStyleSheet(QStringLiteral("background: %1;").arg(tint.name(QColor::HexArgb)));
        connect(button, &QPushButton::clicked, this, [this, colour] { m_model->setColour(colour); });
        m_colourButtons.append(button);
        person->addWidget(button);
    }
    person->addStretch();
    column->addWidget(m_personBox);

    for (const StaffPermissionKey& permission : staffPermissionKeys()) {
        const QString key = QString::fromLatin1(permission.key);
        auto* line = new StaffPermissionLine(QString::fromUtf8(permission.label), body);
        line->setObjectName(QStringLiteral("staff-perm-") + key);
        connect(line, &QAbstractButton::clicked, this, [this, key] { m_model->cyclePermission(key); });
        // Kept by key so that redraw can ask the model for each line's value. Only
        // StaffPermissionLine objects may go in, because redraw casts them back without a check.
        m_permissionLines.insert(key, line);
        column->addWidget(line);
    }

    auto* discount = new QHBoxLayout;
    discount->addWidget(
        staffPanelCaption(QStringLiteral("Descuento máximo (%) · vacío hereda del rol"), body));
    m_discount = staffPanelField(QString(), QStringLiteral("staff-discount"), body);
    // The hint asks an on-screen keyboard for digits; it doesn't filter the text, which goes to
    // the model as typed.
    m_discount->setInputMethodHints(Qt::ImhDigitsOnly);
    m_discount->setMaximumWidth(120);
    connect(m_discount, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->setDiscountText(text); });
    discount->addWidget(m_discount);
    discount->addStretch();
    column->addLayout(discount);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton* reset =
        sheetButton(QStringLiteral("Restablecer herencia"), QStringLiteral("staff-reset-inheritance"), body);
    connect(reset, &QPushButton::clicked, this, [this] { m_model->resetInheritance(); });
    actions->addWidget(reset);
    m_save = filledSheetButton(QStringLiteral("Guardar permisos"), QStringLiteral("staff-save"), body);
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->savePermissions(); });
    actions->addWidget(m_save);
    column->addLayout(actions);
    column->addStretch();
    scroll->setWidget(body);
    return scroll;
}

// Copies the whole state of the model into the widgets, whatever changed. It can run often, so the
// fields, the month list, the records and the people each skip the rewrite when nothing differs.
void StaffPanel::redraw() {
    const StaffPanelModel& model = *m_model;
    const bool owner = model.ownerSignedIn();
    // Without the owner signed in the register page is shown even if the model still holds the
    // permissions tab, and the chip that leads there is hidden.
    const StaffTab tab = owner ? model.tab() : StaffTab::timeRegister;
    m_permissionsChip->setVisible(owner);
    setChipChosen(m_registerChip, tab == StaffTab::timeRegister);
    setChipChosen(m_permissionsChip, tab == StaffTab::permissions);
    m_error->setText(model.error().value_or(QString()));
    // Both lines are hidden when the model has no value for them; the room kept in the constructor
    // stays.
    m_error->setVisible(model.error().has_value());
    m_saved->setText(model.saved().value_or(QString()));
    m_saved->setVisible(model.saved().has_value());
    m_hours->setText(model.monthHoursLine());
    m_hours->setVisible(!m_hours->text().isEmpty());
    m_tabs->setCurrentIndex(tab == StaffTab::timeRegister ? 0 : 1);
    for (QPushButton* button : std::as_const(m_clockButtons))
        button->setEnabled(!model.busy());
    showMonthChoice();
    redrawRecords();
    redrawPeople();

    m_heading->setText(model.permissionsHeading());
    // Alias and colour belong to a person, so the row disappears while a role is chosen.
    m_personBox->setVisible(model.selectedEmployee().has_value());
    setFieldText(m_alias, model.aliasText());
    for (int i = 0; i < m_colourButtons.size(); ++i)
        m_colourButtons.at(i)->setText(StaffPanelModel::colours().at(i) == model.colour()
                                           ? QStringLiteral("✓")
                                           : QStringLiteral("Color"));
    // An empty optional from the model passes straight through and draws an empty box.
    for (auto it = m_permissionLines.cbegin(); it != m_permissionLines.cend(); ++it)
        static_cast<StaffPermissionLine*>(it.value())
            ->display(model.permissionValue(it.key()), model.permissionState(it.key()));
    setFieldText(m_discount, model.discountText());
    m_save->setEnabled(!model.busy());
}

void StaffPanel::showMonthChoice() {
    const QDate chosen = m_model->chosenMonth();
    const QList<int> months = monthsWithin(chosen.year(), m_model->earliestMonth(), m_model->latestMonth());
    QList<int> offered;
    for (int i = 0; i < m_month->count(); ++i)
        offered.append(m_month->itemData(i).toInt());
    // Refilled only when the offer changes. If the range begins in March, going from a full year
    // back to the first one swaps twelve entries for the ten from 3 to 12.
    if (offered != months) {
        m_month->clear();
        for (const int month : months)
            m_month->addItem(monthName(month), month);
    }
    // Selected after any refill, since clearing the list drops the old choice. Looking up by data
    // gives the right position even where the list doesn't start in January.
    m_month->setCurrentIndex(m_month->findData(chosen.month()));
    m_year->setCurrentIndex(m_year->findData(chosen.year()));
}

// Brings the list in line with the model's records and keeps m_listed equal to the rows, which the
// correction handler depends on.
void StaffPanel::redrawRecords() {
    const bool owner = m_model->ownerSignedIn();
    const QList<TimeEvent>& records = m_model->records();
    // With the same records the items stay. The owner may still have changed, so the delegate is
    // told and the visible rows are painted again.
    if (records == m_listed && m_records->count() == records.size()) {
        m_delegate->setCorrectShown(owner);
        m_records->viewport()->update();
        return;
    }
    m_listed = records;
    m_delegate->setCorrectShown(owner);
    m_records->clear();
    for (const TimeEvent& record : records) {
        auto* item = new QListWidgetItem(m_model->recordTitle(record));
        // The title is the item's text and the subtitle travels in Qt::UserRole. Both are worked
        // out now and stay until the next refill.
        item->setData(Qt::UserRole, m_model->recordSubtitle(record));
        m_records->addItem(item);
    }
}

void StaffPanel::redrawPeople() {
    const QList<Employee>& employees = m_model->employees();
    // At first both lists may be empty and so equal. The count makes that first pass go on and
    // build the role buttons, which are needed without any employees too.
    if (employees == m_peopleShown && m_people->layout()->count() > 0)
        return;
    m_peopleShown = employees;
    QLayout* flow = m_people->layout();
    // takeAt hands over the layout item, and deleting it leaves its widget alive, so the two are
    // disposed of separately.
    while (QLayoutItem* item = flow->takeAt(0)) {
        // A button may be the sender of the click that led here.
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop; until then a visible old button would remain
            // among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Roles come before people. Choosing one passes no employee, so the model edits what the role
    // itself grants.
    for (const StaffRole role : {StaffRole::manager, StaffRole::waiter}) {
        QPushButton* button = sheetButton(QStringLiteral("Rol: ") + staffRoleLabel(role),
                                          QStringLiteral("staff-role-") + staffRoleName(role), m_people);
        connect(button, &QPushButton::clicked, this,
                [this, role] { m_model->chooseEmployee(std::nullopt, role); });
        flow->addWidget(button);
    }
    for (const Employee& employee : employees) {
        QPushButton* button =
            sheetButton(employee.name, QStringLiteral("staff-person-") + employee.id, m_people);
        // The employee is captured by value, as the list it comes from may be replaced while the
        // button lives.
        connect(button, &QPushButton::clicked, this, [this, employee] { m_model->chooseEmployee(employee); });
        flow->addWidget(button);
    }
    // The new buttons may wrap into a different number of rows, so the surrounding layout is told
    // to ask for the size again.
    m_people->updateGeometry();
}

} // namespace norvan
