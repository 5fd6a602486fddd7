#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace norvan {

class PosStore;

struct AccessDecision {
    bool allowed = false;
    QString refusal;
};

// Whether the session may see a screen guarded by a permission, or by the owner's full PIN.
AccessDecision accessDecision(const PosStore& store, const QString& permission, bool ownerOnly);

// Shows its content only while the session may see it; otherwise the "Acceso restringido" panel.
// With keepContent the content survives a loss of access, hidden and without focus.
class AccessScope : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    // `close` runs from the panel's "Cerrar"; none when there is no screen to go back to.
    AccessScope(PosStore& store, QString permission, bool ownerOnly, bool keepContent, Builder content,
                std::function<void()> close = {}, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool allowed() const { return m_allowed; }

private:
    void decide();
    // "Cerrar": closes this screen and, when the screen opened just before it is refused too, that
    // one as well, so refusals stacked by one change of session go with one tap.
    void closeRefused();

    PosStore& m_store;
    QString m_permission;
    bool m_ownerOnly;
    bool m_keepContent;
    Builder m_builder;
    QPointer<QWidget> m_content;
    QWidget* m_refusal;
    QLabel* m_refusalText;
    std::function<void()> m_close;
    bool m_allowed = false;
};

} // namespace norvan
