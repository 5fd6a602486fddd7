#include "presentation/shell/access_scope.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A centred card with a title, a text and a "Cerrar" button.
QWidget* noticeCard(const QString& id, const QString& title, const QString& text, const std::function<void()>& close,
                    QLabel** textLabel, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(id);
    auto* outer = new QVBoxLayout(panel);
    outer->addStretch();
    auto* card = new QWidget(panel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    card->setMaximumWidth(520);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 20);
    auto* heading = new QLabel(title, card);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* body = new QLabel(text, card);
    body->setObjectName(id + QStringLiteral("Text"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    if (textLabel)
        *textLabel = body;
    auto* button = new QPushButton(QStringLiteral("Cerrar"), card);
    button->setObjectName(id + QStringLiteral("Close"));
    button->setMinimumSize(96, 56);
    QObject::connect(button, &QPushButton::clicked, panel, [close] {
        if (close)
            close();
    });
    layout->addWidget(button, 0, Qt::AlignRight);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return panel;
}

} // namespace

TerminalAccess& TerminalAccess::instance() {
    static TerminalAccess access;
    return access;
}

void TerminalAccess::set(const QString& key) {
    if (key == m_value)
        return;
    m_value = key;
    Q_EMIT changed(m_value);
}

AccessDecision accessDecision(const PosStore& store, const QString& permission, bool ownerOnly) {
    if (ownerOnly) {
        const auto& actor = store.actor();
        const bool owner = actor && actor->role == StaffRole::owner && !store.serviceSession() &&
                           !store.ownerWorkingAsManager();
        return {owner, QStringLiteral(
                           "Esta pantalla necesita el PIN completo de la propiedad. El contenido permanece oculto.")};
    }
    const QString label = staffPermissionLabel(permission);
    return {store.can(permission), QStringLiteral("Tu sesión no permite «") + (label.isEmpty() ? permission : label) +
                                       QStringLiteral("». El contenido permanece oculto.")};
}

AccessScope::AccessScope(PosStore& store, QString permission, bool ownerOnly, bool keepContent, Builder content,
                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(store), m_permission(std::move(permission)), m_ownerOnly(ownerOnly),
      m_keepContent(keepContent), m_builder(std::move(content)) {
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    m_refusal = noticeCard(QStringLiteral("accessRestricted"), QStringLiteral("Acceso restringido"), {}, close,
                           &m_refusalText, this);
    layout->addWidget(m_refusal);
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, [this] { decide(); });
    decide();
}

void AccessScope::decide() {
    const AccessDecision decision = accessDecision(m_store, m_permission, m_ownerOnly);
    m_allowed = decision.allowed;
    m_refusalText->setText(decision.refusal);
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (m_allowed && !m_content) {
        m_content = m_builder(this);
        stack->insertWidget(0, m_content);
    } else if (!m_allowed && m_content && !m_keepContent) {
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

TerminalDraftScope::TerminalDraftScope(QString accessKey, QWidget* form, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_key(std::move(accessKey)), m_form(form) {
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    layout->addWidget(form);
    m_changed = noticeCard(QStringLiteral("sessionChanged"), QStringLiteral("La sesión ha cambiado"),
                           QStringLiteral("Cierra este formulario y vuelve a abrirlo con tu sesión. No se han guardado "
                                          "cambios."),
                           close, nullptr, this);
    layout->addWidget(m_changed);
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, [this] { follow(); });
    follow();
}

void TerminalDraftScope::follow() {
    const bool valid = sessionValid();
    if (m_form) {
        m_form->setVisible(valid);
        m_form->setEnabled(valid);
    }
    m_changed->setVisible(!valid);
    if (!valid)
        m_changed->raise();
}

} // namespace norvan
