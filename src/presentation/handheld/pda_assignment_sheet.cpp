/*
 * Lets the user choose who uses a handheld and whether that person skips the PIN. The form works
 * on m_request, a private copy: the picker goes through follow() and the checkbox writes its state
 * directly. The shared answer is filled only when saving, so leaving another way keeps it
 * untouched.
 */
#include "presentation/handheld/pda_assignment_sheet.h"

#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/sheet_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace norvan {

PdaAssignmentSheet::PdaAssignmentSheet(PosStore& store, Prompts& prompts, PdaAssignmentRequest request,
                                       std::shared_ptr<std::optional<PdaAssignment>> answer, QWidget* parent)
    : Sheet(parent), m_prompts(prompts), m_request(std::move(request)), m_answer(std::move(answer)) {
    setObjectName(QStringLiteral("pda-assignment-sheet"));
    setMinimumWidth(520);
    setMaximumWidth(640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The form is built through the access scope's callback and the scope can dismiss the sheet.
    // The callback reads m_request and m_prompts, so both must be set before this point, as the
    // initialiser list does.
    layout->addWidget(new AccessScope(
        store, QString(), true, false, [this](QWidget* scope) { return form(scope); }, [this] { dismiss(); },
        this));
}

QWidget* PdaAssignmentSheet::form(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    QLabel* title = sheetTitle(QStringLiteral("Asignación · ") + m_request.label, content);
    // The label is data, so any markup characters in it are shown as typed.
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    column->addWidget(sheetText(
        QStringLiteral("Puedes preguntar quién usa el móvil, pedir el PIN de una persona fija o entrar "
                       "automáticamente. El acceso automático permite usar sus permisos a quien tenga este "
                       "dispositivo enlazado; nunca concede Administración."),
        QString(), content));
    const QString who = QStringLiteral("Quién usa este comandero");
    column->addWidget(new QLabel(who, content));
    m_employee = new ChoicePicker(m_prompts, QStringLiteral("pda-assignment-employee"), who, content);
    for (const PdaEmployeeChoice& choice : m_request.choices())
        m_employee->addItem(choice.name, choice.id);
    m_employee->setCurrentIndex(m_request.currentChoice());
    column->addWidget(m_employee);
    m_automatic = new QCheckBox(QStringLiteral("Entrar directamente, sin pedir PIN"), content);
    m_automatic->setObjectName(QStringLiteral("pda-assignment-automatic"));
    m_automatic->setMinimumHeight(48);
    m_automatic->setChecked(m_request.automatic);
    column->addWidget(m_automatic);
    // The index is ignored because follow() reads the picked entry's id, which does not depend on
    // the order of the choices.
    connect(m_employee, &ChoicePicker::activated, this, [this](int) { follow(); });
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_request.automatic = on; });
    column->addLayout(sheetActions(this, QStringLiteral("pda-assignment"), QStringLiteral("Guardar"), [this] {
        *m_answer = PdaAssignment{m_request.employee, m_request.automatic};
        finish(true);
    }));
    // The starting values were set before the signals were connected, so this call brings the
    // request and the checkbox into agreement with the picker.
    follow();
    return content;
}

void PdaAssignmentSheet::follow() {
    const QString id = m_employee->currentData().toString();
    // An entry without an id names no fixed person, and automatic entry needs one. Going from a
    // person with the box ticked to such an entry clears it, and picking another person next
    // leaves it unticked; going straight from one person to another keeps the tick.
    if (id.isEmpty()) {
        m_request.employee.reset();
        m_request.automatic = false;
    } else {
        m_request.employee = id;
    }
    // A change here fires toggled, which writes the same value back into m_request, so nothing
    // loops. Setting the request first is what makes that harmless.
    m_automatic->setChecked(m_request.automatic);
    m_automatic->setEnabled(m_request.employee.has_value());
}

} // namespace norvan
