/*
 * Shows SetupModel as a page: an optional first choice and a form whose middle part is rebuilt for
 * each step. Typed text lives in the entry until keepText stores it in the model, so it has to be
 * kept before the model moves. The model's changed signal leads to redraw, which builds a new step
 * if needed and refreshes the rest. After a step change redraw also calls settle from a timer,
 * which lets the next move through.
 */
#include "presentation/setup/setup_page.h"

#include "presentation/input/touch_pin_entry.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/setup/initial_setup_choice.h"
#include "presentation/shell/main_flow.h"
#include "presentation/window/terminal_window_menu_anchor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* plainLabel(const QString& text, const QString& id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(id);
    // Keeps QLabel from guessing the format and reading a text with tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* smallLabel(const QString& text, const QString& id, QWidget* parent) {
    QLabel* label = plainLabel(text, id, parent);
    QFont font = label->font();
    // A 10 point label font gives 8.5 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// A band centred in the page, at most `width` wide.
QWidget* centredBand(QWidget* content, int width, QWidget* parent) {
    auto* band = new QWidget(parent);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(width);
    row->addStretch();
    // Adding the content to this layout also makes it a child of the band, whatever parent it was
    // created with. In a page area 1000 wide, content limited to 720 leaves about 140 on each
    // side.
    row->addWidget(content, 100);
    row->addStretch();
    return band;
}

} // namespace

// The model is created first, as choiceShown decides which views are needed, and it is a child of
// the page, so the lambdas below may hold its plain pointer.
SetupPage::SetupPage(SetupModel::Create create, const QString& databasePath, SetupModel::Restore restore,
                     QWidget* parent)
    : QWidget(parent), m_model(new SetupModel(std::move(create), databasePath, std::move(restore), this)),
      m_views(new QStackedLayout(this)), m_form(new QWidget(this)) {
    setObjectName(QStringLiteral("setup-page"));
    // True at this point exactly when a restore callback was given. Without one no choice is built
    // and the form is the only view.
    if (m_model->choiceShown()) {
        SetupModel* model = m_model;
        m_choice = new InitialSetupChoice(
            [model] { model->chooseCreate(); },
            [model, databasePath] { startMainFlow(model->restore(), databasePath); }, this);
        m_views->addWidget(m_choice);
    }
    m_views->addWidget(m_form);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(14);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new TerminalWindowMenuAnchor(40, false, header), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = plainLabel(QString(), QStringLiteral("setup-title"), header);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.7);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    titles->addWidget(m_title);
    m_stepLabel = plainLabel(QString(), QStringLiteral("setup-step"), header);
    m_stepLabel->setAccessibleDescription(QStringLiteral("Paso del asistente"));
    titles->addWidget(m_stepLabel);
    titles->addWidget(
        smallLabel(QStringLiteral("Fiscal no conectado"), QStringLiteral("setup-fiscal"), header));
    headerRow->addLayout(titles, 1);
    column->addWidget(centredBand(header, 720, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the step's width the same whether or not its contents need
    // scrolling.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_scroll, 1);

    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    m_back = new QPushButton(QStringLiteral("Atrás"), buttons);
    m_back->setObjectName(QStringLiteral("setup-back"));
    m_back->setMinimumHeight(56);
    connect(m_back, &QPushButton::clicked, this, &SetupPage::back);
    buttonRow->addWidget(m_back);
    m_primary = new QPushButton(buttons);
    m_primary->setObjectName(QStringLiteral("setup-primary"));
    m_primary->setProperty("filled", true);
    m_primary->setMinimumHeight(56);
    connect(m_primary, &QPushButton::clicked, this, &SetupPage::proceed);
    buttonRow->addWidget(m_primary, 1);
    column->addWidget(centredBand(buttons, 720, this));

    // The model has emitted nothing so far, so the first step is built by the direct call to
    // redraw.
    connect(m_model, &SetupModel::changed, this, &SetupPage::redraw);
    redraw();
}

// Replaces the middle of the form when the model's step differs from the built one. Redraws within
// a step return early, otherwise each would throw away unsaved typing and the focus.
void SetupPage::buildStep() {
    if (m_builtStep == m_model->step())
        return;
    m_builtStep = m_model->step();
    const int step = m_builtStep;
    auto* area = new QWidget(m_scroll);
    auto* row = new QHBoxLayout(area);
    auto* content = new QWidget(area);
    content->setMaximumWidth(step <= 1 ? 720 : 520);
    row->addStretch();
    row->addWidget(content, 100);
    row->addStretch();
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    // Cleared together, then one of the two entries is set again: text for steps 0 and 1, PIN for
    // 2 and 3. keepText, proceed and redraw tell the kind of step by these pointers.
    m_textEntry = nullptr;
    m_pinEntry = nullptr;
    m_examples = nullptr;
    const SetupModel* model = m_model;
    // The step is captured by value, so an entry keeps the rule of the step it was built for even
    // after the model has moved on.
    const FieldValidator validator = [model, step](const QString& text) { return model->check(step, text); };
    if (step <= 1) {
        TouchTextEntryOptions options;
        options.label = step == 0 ? QStringLiteral("Nombre del establecimiento")
                                  : QStringLiteral("Nombre del propietario");
        options.fieldKey = step == 0 ? QStringLiteral("setup-business") : QStringLiteral("setup-owner");
        options.validator = validator;
        options.physicalSwitch = false;
        m_textEntry = new TouchTextEntry(options, content);
        m_textEntry->setObjectName(QStringLiteral("setup-text-step-%1").arg(step));
        // Brings back what keepText stored, so going back and forth loses no typing.
        m_textEntry->setText(m_model->text(step));
        connect(m_textEntry, &TouchTextEntry::submitted, this, &SetupPage::proceed);
        fields->addWidget(m_textEntry);
        if (step == 0) {
            fields->addWidget(smallLabel(
                QStringLiteral(
                    "Todo queda en este ordenador. Guarda tu PIN: la recuperación segura aún no está "
                    "disponible."),
                QStringLiteral("setup-local-note"), content));
        } else {
            m_examples = new QCheckBox(QStringLiteral("Cargar una carta de ejemplo para probar"), content);
            m_examples->setObjectName(QStringLiteral("setup-examples"));
            // Set before the connection below, so showing the stored value does not call
            // setExamples.
            m_examples->setChecked(m_model->examples());
            m_examples->setMinimumHeight(48);
            connect(m_examples, &QCheckBox::toggled, m_model, &SetupModel::setExamples);
            fields->addWidget(m_examples);
        }
    } else {
        TouchPinEntryOptions options;
        options.label =
            step == 2 ? QStringLiteral("Crea tu PIN · 6 a 12 cifras") : QStringLiteral("Repite el PIN");
        options.fieldKey =
            step == 2 ? QStringLiteral("pin-entry-field") : QStringLiteral("pin-confirmation-field");
        options.validator = validator;
        options.keyHeight = 56;
        m_pinEntry = new TouchPinEntry(options, content);
        m_pinEntry->setObjectName(QStringLiteral("setup-pin-step-%1").arg(step));
        m_pinEntry->field()->setMaxLength(12);
        m_pinEntry->field()->setText(m_model->text(step));
        connect(m_pinEntry, &TouchPinEntry::submitted, this, &SetupPage::proceed);
        fields->addWidget(m_pinEntry);
    }
    fields->addStretch();
    // Taken out first because setWidget would delete the old area at once, possibly while its
    // entry is still sending the submitted signal that led here. takeWidget passes ownership to
    // this code, hence the deleteLater.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(area);
    if (old)
        old->deleteLater();
    m_stepArea = area;
    // Step 0 or 1 has a text entry; otherwise the PIN entry is certain to exist.
    QWidget* field = m_textEntry ? static_cast<QWidget*>(m_textEntry->field()) : m_pinEntry->field();
    // Focus waits for the next turn of the event loop, when the new area is in place. With the
    // field as context the call is dropped if the field is gone by then.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
}

void SetupPage::redraw() {
    if (m_choice) {
        QWidget* shown = m_model->choiceShown() ? m_choice : m_form;
        if (m_views->currentWidget() != shown)
            m_views->setCurrentWidget(shown);
    }
    // Must run before the enabling below, which works on the entries of the current step.
    buildStep();
    const bool saving = m_model->saving();
    m_title->setText(m_model->title());
    m_stepLabel->setText(m_model->stepLabel());
    m_back->setVisible(m_model->backShown());
    m_back->setEnabled(!saving);
    m_primary->setText(m_model->primaryLabel());
    m_primary->setEnabled(!saving);
    if (m_textEntry)
        m_textEntry->setEnabled(!saving);
    if (m_pinEntry)
        m_pinEntry->setEnabled(!saving);
    if (m_examples)
        m_examples->setEnabled(!saving);
    // settle emits changed, which runs redraw again, now with moving false, so no further timer is
    // set. If several redraws queue a timer during one move, the later settle calls return at
    // once.
    if (m_model->moving()) {
        // After the new step is drawn: back to its top, and a Continue counts again.
        QTimer::singleShot(0, this, [this] {
            m_scroll->verticalScrollBar()->setValue(0);
            m_model->settle();
        });
    }
}

// Stores under the model's current step, which matches the shown entry only until the model moves;
// changed then rebuilds the entry at once.
void SetupPage::keepText() {
    if (m_textEntry)
        m_model->setText(m_model->step(), m_textEntry->text());
    else if (m_pinEntry)
        m_model->setText(m_model->step(), m_pinEntry->text());
}

// Reached from the primary button and from an entry's submitted. The moving check makes a quick
// second press count for nothing, so it cannot run through a step that has just appeared.
void SetupPage::proceed() {
    if (m_model->saving() || m_model->moving())
        return;
    // The model checks its stored text and not the field, so the text has to be there before
    // proceed is called on it.
    keepText();
    const bool valid = m_textEntry ? m_textEntry->validate() : m_pinEntry->validate();
    if (!valid)
        return;
    // The focused widget may sit in the step area that is about to be replaced; buildStep then
    // focuses the new field.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    m_model->proceed();
}

void SetupPage::back() {
    if (m_model->saving())
        return;
    // Kept without a check, so an incomplete text may be left and is found again on return. From
    // step 0 the model goes back to the first choice if a restore is offered.
    keepText();
    m_model->back();
}

} // namespace norvan
