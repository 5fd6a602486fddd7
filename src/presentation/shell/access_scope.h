#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace norvan {

class PosStore;

// The access key of the session at the terminal, for the whole program. Empty at start; set after
// each sign-in, each reload of the main screen and each lock. Listeners hear only changes.
class TerminalAccess : public QObject {
    Q_OBJECT

public:
    static TerminalAccess& instance();
    const QString& value() const { return m_value; }
    void set(const QString& key);

Q_SIGNALS:
    void changed(const QString& key);

private:
    TerminalAccess() = default;
    QString m_value;
};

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

    PosStore& m_store;
    QString m_permission;
    bool m_ownerOnly;
    bool m_keepContent;
    Builder m_builder;
    QPointer<QWidget> m_content;
    QWidget* m_refusal;
    QLabel* m_refusalText;
    bool m_allowed = false;
};

// Keeps a form opened under one session only while that session lasts; after a change of session
// the form is hidden and disabled and "La sesión ha cambiado" takes its place.
class TerminalDraftScope : public QWidget {
    Q_OBJECT

public:
    // `close` closes the form's page or dialog.
    TerminalDraftScope(QString accessKey, QWidget* form, std::function<void()> close, QWidget* parent = nullptr);

    bool sessionValid() const { return TerminalAccess::instance().value() == m_key; }

private:
    void follow();

    QString m_key;
    QPointer<QWidget> m_form;
    QWidget* m_changed;
};

} // namespace norvan
