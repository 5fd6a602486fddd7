/*
 * Presents a dialog inside an access scope while standing in for that dialog towards whoever
 * opened it: route name and dismissibility are copied at construction, the dialog's answer is
 * forwarded, and dismissal reaches the dialog only while the scope allows it.
 */
#include "presentation/shell/scoped_sheet.h"

#include "presentation/shell/access_scope.h"

#include <QVBoxLayout>

namespace norvan {

ScopedSheet::ScopedSheet(PosStore& store, const QString& permission, Sheet* dialog, QWidget* parent)
    : Sheet(parent), m_dialog(dialog) {
    setObjectName(dialog->objectName() + QStringLiteral("-scope"));
    setRouteName(dialog->routeName());
    setDismissible(dialog->dismissible());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<ScopedSheet> self(this);
    m_scope = new AccessScope(
        store, permission, false, true,
        [dialog](QWidget* parent) -> QWidget* {
            dialog->setParent(parent);
            return dialog;
        },
        [self] {
            if (self)
                self->finish(QVariant());
        },
        this);
    layout->addWidget(m_scope);
    setFocusProxy(dialog);
    // finish() completes the promise before it emits finished, so reading the dialog's result here
    // does not block.
    connect(dialog, &Sheet::finished, this, [this] {
        if (m_dialog)
            finish(m_dialog->result().result());
    });
}

void ScopedSheet::dismiss() {
    // The dialog's own "no" (which may ask about unsaved work) while it can be seen.
    if (m_dialog && m_scope->allowed())
        m_dialog->dismiss();
    else
        finish(QVariant());
}

} // namespace norvan
