/*
 * Lays a form and a notice over each other and shows one of them, by comparing the key given at
 * construction with the terminal's current one. If that key comes back, so does the form.
 */
#include "presentation/shell/terminal_draft_scope.h"

#include "presentation/shell/notice_card.h"

#include <QStackedLayout>

namespace norvan {

TerminalDraftScope::TerminalDraftScope(QString accessKey, QWidget* form, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent), m_key(std::move(accessKey)), m_form(form) {
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    layout->addWidget(form);
    m_changed = noticeCard(
        QStringLiteral("sessionChanged"), QStringLiteral("La sesión ha cambiado"),
        QStringLiteral("Cierra este formulario y vuelve a abrirlo con tu sesión. No se han guardado "
                       "cambios."),
        close, nullptr, this);
    layout->addWidget(m_changed);
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, [this] { follow(); });
    // The signal tells only of later changes, so the starting state is set here.
    follow();
}

void TerminalDraftScope::follow() {
    const bool valid = sessionValid();
    // The form may have been deleted elsewhere; the notice still follows.
    if (m_form) {
        m_form->setVisible(valid);
        m_form->setEnabled(valid);
    }
    m_changed->setVisible(!valid);
    if (!valid)
        m_changed->raise();
}

} // namespace norvan
