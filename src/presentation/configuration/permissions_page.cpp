/*
 * Shows the permissions model as a table, with a column for each editable role and one for the
 * chosen person, and guards leaving while edits are unsaved. The constructor builds the widgets
 * once; their clicks go to the model, whose changed() signal runs refresh(), which sets every
 * value and enabled state again. The widgets therefore hold no state of their own that a save
 * would need. Both the back button and a close of the guarded host end in leave(), which asks
 * before discarding and then calls the close function given to the constructor.
 */
#include "presentation/configuration/permissions_page.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/labels.h"
#include "presentation/prompts.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* permissionsColumnTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

PermissionsPage::PermissionsPage(PosStore& store, Prompts& prompts, std::function<void()> close,
                                 QWidget* parent)
    : QWidget(parent), m_model(new PermissionsModel(store, this)), m_prompts(prompts),
      m_close(std::move(close)) {
    setObjectName(QStringLiteral("permissions-page"));
    setAutoFillBackground(true);
    m_path = store.databasePath();
    const QString path = m_path;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 12, 4);
    QToolButton* back = pageBackButton(QStringLiteral("permissions-back"), this);
    // leave() decides whether to ask, so the button needs no check of its own, even during a save.
    connect(back, &QToolButton::clicked, this, [this, path] { startMainFlow(leave(), path); });
    bar->addWidget(back);
    // The saved sentence takes only the room the title and the button leave, and wraps there: beside
    // it the title broke onto two lines at 1280.
    bar->addWidget(sheetTitle(QStringLiteral("Permisos del personal"), this));
    m_save = filledSheetButton(QStringLiteral("Guardar permisos"), QStringLiteral("permissions-save"), this);
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->save(); });
    // Beside the button that saves: the list below may be scrolled anywhere.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("permissions-message"));
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(360);
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(m_message, 1);
    bar->addWidget(m_save);
    bar->addWidget(new FixedButtonsGap(this));
    outer->addLayout(bar);

    auto* scroll = touchList(QStringLiteral("permissions-list"), this);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(10);
    auto* intro = new QLabel(
        QStringLiteral(
            "Define qué puede hacer cada rol y las excepciones de cada persona. Consultar un ticket NO "
            "permite ver los totales del día. El camarero no ve totales, saldo ni X/Z por defecto. La "
            "autorización puntual con PIN no cambia su sesión."),
        body);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* personRow = new QHBoxLayout;
    auto* personText = new QLabel(
        QStringLiteral("Excepciones de una persona (toca para cambiar: como su rol, sí o no):"), body);
    personText->setWordWrap(true);
    personRow->addWidget(personText, 1);
    m_person = new ChoicePicker(m_prompts, QStringLiteral("permissions-person"),
                                QStringLiteral("Excepciones de una persona"), body);
    m_person->setMinimumWidth(260);
    // "Ninguna" is added without data, so its invalid QVariant becomes no choice; the other
    // entries carry the employee's id.
    connect(m_person, &ChoicePicker::activated, this, [this](int index) {
        const QVariant id = m_person->itemData(index);
        m_model->choosePerson(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    personRow->addWidget(m_person);
    column->addLayout(personRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    // The next free grid row, shared by everything below. It runs as follows: row 0 has the
    // headings, row 1 "VENTA", rows 2 to 10 its nine keys, row 11 a gap, and row 12 the headings
    // of the next group.
    int line = 0;
    const auto headings = [&](const QString& first) {
        grid->addWidget(permissionsColumnTitle(first, body), line, 0);
        grid->addWidget(permissionsColumnTitle(QStringLiteral("Encargado"), body), line, 1, Qt::AlignCenter);
        grid->addWidget(permissionsColumnTitle(QStringLiteral("Camarero"), body), line, 2, Qt::AlignCenter);
        // Made without text, because the chosen person changes later: refresh() writes the name
        // into each of these labels and hides them when nobody is chosen.
        QLabel* person = permissionsColumnTitle(QString(), body);
        m_personHeadings << person;
        grid->addWidget(person, line, 3, Qt::AlignCenter);
        ++line;
    };
    headings(QStringLiteral("Permiso"));
    for (const PermissionGroup& group : PermissionsModel::groups()) {
        // The first group sits right under the column headings, so it gets only its title; the
        // later groups repeat the headings, to keep the columns readable after scrolling.
        if (group.title == QStringLiteral("Venta")) {
            grid->addWidget(permissionsColumnTitle(group.title.toUpper(), body), line++, 0);
        } else {
            grid->addItem(new QSpacerItem(0, 12), line++, 0);
            headings(group.title.toUpper());
        }
        for (const QString& key : group.keys) {
            const QString label = staffPermissionLabel(key);
            // A key without a label is shown as the key itself, so its row never appears nameless.
            auto* text = new QLabel(label.isEmpty() ? key : label, body);
            text->setWordWrap(true);
            grid->addWidget(text, line, 0);
            for (const StaffRole role : {StaffRole::manager, StaffRole::waiter}) {
                auto* box = new QCheckBox(body);
                box->setObjectName(QStringLiteral("perm-") + staffRoleName(role) + QLatin1Char('-') + key);
                box->setMinimumSize(40, 40);
                // clicked comes only from the user, while toggled would also fire on setChecked().
                // With toggled, refresh() would write back into the model, raise the unsaved flag
                // and start another refresh.
                connect(box, &QCheckBox::clicked, this,
                        [this, role, key](bool on) { m_model->setRolePermission(role, key, on); });
                (role == StaffRole::manager ? m_managerBoxes : m_waiterBoxes).insert(key, box);
                grid->addWidget(box, line, role == StaffRole::manager ? 1 : 2, Qt::AlignCenter);
            }
            auto* person = new QPushButton(body);
            person->setObjectName(QStringLiteral("perm-person-") + key);
            person->setMinimumSize(96, 40);
            // The button keeps no state: the model moves to the next value, and refresh() then
            // sets the text and colour from it.
            connect(person, &QPushButton::clicked, this, [this, key] { m_model->cyclePerson(key); });
            m_personButtons.insert(key, person);
            grid->addWidget(person, line, 3, Qt::AlignCenter);
            ++line;
        }
    }
    grid->addItem(new QSpacerItem(0, 12), line++, 0);
    // The discount limit belongs to the roles only, so this row leaves the person column empty.
    grid->addWidget(new QLabel(QStringLiteral("Descuento máximo sin autorización"), body), line, 0);
    for (const StaffRole role : {StaffRole::manager, StaffRole::waiter}) {
        const QString name = staffRoleName(role);
        auto* cell = new QHBoxLayout;
        auto* less = sheetButton(QStringLiteral("−"), QStringLiteral("discount-less-") + name, body);
        auto* value = new QLabel(body);
        value->setObjectName(QStringLiteral("discount-") + name);
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(56);
        auto* more = sheetButton(QStringLiteral("+"), QStringLiteral("discount-more-") + name, body);
        // A step is five points, so these buttons pass -1 and 1 rather than an amount.
        connect(less, &QPushButton::clicked, this, [this, role] { m_model->stepDiscount(role, -1); });
        connect(more, &QPushButton::clicked, this, [this, role] { m_model->stepDiscount(role, 1); });
        cell->addWidget(less);
        cell->addWidget(value);
        cell->addWidget(more);
        // The order of the pair matters: refresh() unpacks it as less, then more, to disable each
        // button at its own end of the range.
        m_discountButtons.insert(role, {less, more});
        m_discountValues.insert(role, value);
        grid->addLayout(cell, line, role == StaffRole::manager ? 1 : 2);
    }
    column->addLayout(grid);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // This comes after all widgets are made, because refresh() uses every one of them without a
    // null check. load() emits changed() whether it succeeds or fails, so a failure message is
    // shown as well.
    connect(m_model, &PermissionsModel::changed, this, &PermissionsPage::refresh);
    m_model->load();
    refresh();
}

// Safe to run at any time after construction, as it only reads the model. During a save it runs
// with busy set and disables the inputs, and it runs again at the end to enable them.
void PermissionsPage::refresh() {
    const PermissionsModel& model = *m_model;
    const bool busy = model.busy();
    m_save->setEnabled(model.unsaved() && !busy);
    m_message->setText(model.message());
    m_message->setVisible(!model.message().isEmpty());
    // The model keeps success and errors in one string, so a message that is not the saved text is
    // coloured as an error.
    m_message->setStyleSheet(model.message() == PermissionsModel::saved
                                 ? QStringLiteral("font-weight: 600;")
                                 : themed(QStringLiteral("font-weight: 600; color: {danger};")));
    // The list is rebuilt on each change because the staff may have been reloaded. Signals stay
    // blocked meanwhile, so nothing the rebuild emits can reach choosePerson() as if the user had
    // picked someone.
    m_person->blockSignals(true);
    m_person->clear();
    m_person->addItem(QStringLiteral("Ninguna"));
    for (const Employee& employee : model.employees()) {
        m_person->addItem(employee.name + QStringLiteral(" · ") + staffRoleLabel(employee.role), employee.id);
        // The entry just added is the last one: with "Ninguna" at 0, the second employee is at
        // index 2.
        if (model.selected() && model.selected()->id == employee.id)
            m_person->setCurrentIndex(m_person->count() - 1);
    }
    m_person->setEnabled(!busy);
    m_person->blockSignals(false);
    const bool person = model.selected().has_value();
    for (QLabel* heading : std::as_const(m_personHeadings)) {
        heading->setText(person ? model.selected()->name : QString());
        heading->setVisible(person);
    }
    for (auto it = m_managerBoxes.cbegin(); it != m_managerBoxes.cend(); ++it) {
        it.value()->setChecked(model.roleAllows(StaffRole::manager, it.key()));
        it.value()->setEnabled(!busy);
    }
    for (auto it = m_waiterBoxes.cbegin(); it != m_waiterBoxes.cend(); ++it) {
        it.value()->setChecked(model.roleAllows(StaffRole::waiter, it.key()));
        it.value()->setEnabled(!busy);
    }
    for (auto it = m_personButtons.cbegin(); it != m_personButtons.cend(); ++it) {
        QPushButton* button = it.value();
        button->setVisible(person);
        if (!person)
            continue;
        // Three states: no exception keeps the plain style and shows the role's value, yes turns
        // the button to the success colour and no to the danger colour.
        const std::optional<bool> value = model.personValue(it.key());
        button->setText(model.personText(it.key()));
        button->setStyleSheet(!value   ? QString()
                              : *value ? themed(QStringLiteral("color: {onFilled}; background: {success};"))
                                       : themed(QStringLiteral("color: {onFilled}; background: {danger};")));
        button->setEnabled(!busy);
    }
    for (const StaffRole role : {StaffRole::manager, StaffRole::waiter}) {
        m_discountValues.value(role)->setText(QString::number(model.discountMax(role)) +
                                              QStringLiteral(" %"));
        const auto [less, more] = m_discountButtons.value(role);
        // canStepDiscount() is false during a save too, so these buttons need no separate busy
        // check. At 0 only the first is disabled, at 100 only the second.
        less->setEnabled(model.canStepDiscount(role, -1));
        more->setEnabled(model.canStepDiscount(role, 1));
    }
}

// Installs this page as an event filter on the host, so the host's close event reaches
// eventFilter() before the host handles it. The page itself is left out, as eventFilter() does not
// guard its own close.
void PermissionsPage::guardClose(QWidget* host) {
    if (host && host != this)
        host->installEventFilter(this);
}

// Holds back a close of the host while a save runs or edits are unsaved. The cast relies on
// guardClose() installing the filter on widgets only.
bool PermissionsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched != this) {
        auto* host = static_cast<QWidget*>(watched);
        // While the access notice shows instead, nothing guards leaving.
        if (isVisibleTo(host) && (m_model->busy() || m_model->unsaved())) {
            // Both steps are needed: ignoring the event tells Qt that the close was refused, and
            // returning true keeps the host from handling it and accepting it after all.
            event->ignore();
            // During a save, or with the question already open, the close is just refused;
            // otherwise leave() asks. Once the edits are discarded the unsaved flag is down, so a
            // later close passes this filter.
            if (!m_model->busy() && !m_leaving)
                startMainFlow(leave(), m_path);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// With nothing unsaved it goes straight to closing. Otherwise it waits for the answer: refusing
// keeps the page and its edits, accepting discards them and then closes.
QCoro::Task<void> PermissionsPage::leave() {
    if (m_model->busy() || m_leaving)
        co_return;
    // The page can be destroyed while the question is open, and the coroutine would then resume on
    // a dead object. After the wait this pointer is checked before any member is used.
    const QPointer<PermissionsPage> self(this);
    if (m_model->unsaved()) {
        // Stops a second press of back, or a close of the host, from opening another question over
        // the first.
        m_leaving = true;
        ConfirmRequest request;
        request.title = QStringLiteral("Hay permisos sin guardar");
        request.text = QStringLiteral("Puedes volver para guardarlos o descartarlos. Los permisos del "
                                      "terminal todavía no han cambiado.");
        request.noLabel = QStringLiteral("Seguir revisando");
        request.yesLabel = QStringLiteral("Descartar cambios");
        const bool discard = co_await m_prompts.confirm(std::move(request));
        if (!self)
            co_return;
        // Lowered before the answer is examined, so that someone who chose to go on reviewing can
        // leave later.
        m_leaving = false;
        if (!discard)
            co_return;
        m_model->discard();
    }
    // Once the current frame is drawn, as the dialog has just gone.
    const std::function<void()> close = m_close;
    // With this page as the timer's context, the call is dropped if the page is destroyed first.
    // The lambda holds its own copy of the function, so it does not read m_close from the page
    // when it runs.
    QTimer::singleShot(0, this, [close] {
        if (close)
            close();
    });
}

} // namespace norvan
