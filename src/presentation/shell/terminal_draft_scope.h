#pragma once

#include "presentation/shell/terminal_access.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace norvan {

// Keeps a form opened under one session only while that session lasts; after a change of session
// the form is hidden and disabled and "La sesión ha cambiado" takes its place.
class TerminalDraftScope : public QWidget {
    Q_OBJECT

public:
    // `close` closes the form's page or dialog.
    TerminalDraftScope(QString accessKey, QWidget* form, std::function<void()> close,
                       QWidget* parent = nullptr);

    bool sessionValid() const { return TerminalAccess::instance().value() == m_key; }

private:
    void follow();

    QString m_key;
    QPointer<QWidget> m_form;
    QWidget* m_changed;
};

} // namespace norvan
