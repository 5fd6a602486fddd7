/*
 * Guards a screen by the session's rights, showing either the content or a refusal panel. The
 * decision is taken at construction and again whenever TerminalAccess reports a change; decide()
 * then builds, hides or deletes the content to match. Closing a refused screen passes on to a
 * refused one beneath it.
 */
#include "presentation/shell/access_scope.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/notice_card.h"
#include "presentation/shell/terminal_access.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace norvan {

// With ownerOnly the permission is ignored. A permission without a label appears in the sentence
// by its key. The refusal text is filled in even when access is allowed.
AccessDecision accessDecision(const PosStore& store, const QString& permission, bool ownerOnly) {
    if (ownerOnly) {
        return {
            store.session().fullOwner(),
            QStringLiteral(
                "Esta pantalla necesita el PIN completo de la propiedad. El contenido permanece oculto.")};
    }
    const QString label = staffPermissionLabel(permission);
    return {store.can(permission), QStringLiteral("Tu sesión no permite «") +
                                       (label.isEmpty() ? permission : label) +
                                       QStringLiteral("». El contenido permanece oculto.")};
}

AccessScope::AccessScope(PosStore& store, QString permission, bool ownerOnly, bool keepContent,
                         Builder content, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(store), m_permission(std::move(permission)), m_ownerOnly(ownerOnly),
      m_keepContent(keepContent), m_builder(std::move(content)), m_close(std::move(close)) {
    auto* layout = new QStackedLayout(this);
    // StackAll does not hide the other widgets, so decide() sets the visibility of content and
    // panel itself.
    layout->setStackingMode(QStackedLayout::StackAll);
    std::function<void()> closeTap;
    if (m_close)
        closeTap = [this] { closeRefused(); };
    m_refusal = noticeCard(QStringLiteral("accessRestricted"), QStringLiteral("Acceso restringido"), {},
                           closeTap, &m_refusalText, this);
    layout->addWidget(m_refusal);
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, [this] { decide(); });
    decide();
}

void AccessScope::decide() {
    const AccessDecision decision = accessDecision(m_store, m_permission, m_ownerOnly);
    m_allowed = decision.allowed;
    m_refusalText->setText(decision.refusal);
    // The constructor installed this layout, so the cast holds.
    auto* stack = static_cast<QStackedLayout*>(layout());
    // Content that keeps its state is built at once, refused or not: it must outlive every refusal.
    if (!m_content && (m_allowed || m_keepContent)) {
        m_content = m_builder(this);
        stack->insertWidget(0, m_content);
    } else if (!m_allowed && m_content && !m_keepContent) {
        // Deleting clears the QPointer: the block below is skipped, and the next allowed decision
        // builds new content.
        delete m_content.data();
    }
    if (m_content) {
        m_content->setVisible(m_allowed);
        m_content->setEnabled(m_allowed); // no focus while hidden
    }
    m_refusal->setVisible(!m_allowed);
    if (!m_allowed)
        m_refusal->raise();
}

// With three refused screens stacked, one tap closes the top one, then this method runs on the
// second and then on the third. The screen below is looked up first, as closing may remove this
// scope from its parents.
void AccessScope::closeRefused() {
    QPointer<AccessScope> under;
    for (QWidget* w = parentWidget(); w && !under; w = w->parentWidget()) {
        auto* navigator = qobject_cast<Navigator*>(w);
        QWidget* route = navigator ? navigator->routeUnder(this) : nullptr;
        if (!route)
            continue;
        // findChildren() leaves out the route itself, which may be a scope too.
        QList<AccessScope*> scopes = route->findChildren<AccessScope*>();
        if (auto* itself = qobject_cast<AccessScope*>(route))
            scopes.prepend(itself);
        for (AccessScope* scope : scopes)
            if (!scope->m_allowed && scope->m_close) {
                under = scope;
                break;
            }
    }
    // From here on only local variables are used. The QPointer turns null if closing deletes the
    // other scope, and its access is checked again because closing may have changed it.
    const std::function<void()> close = m_close; // it may delete this scope
    close();
    if (under && !under->m_allowed)
        under->closeRefused();
}

} // namespace norvan
