/*
 * Asks for confirmation before a device link is withdrawn and only reports the answer; the
 * revocation itself is up to whoever opened the sheet. The content comes from a builder callback
 * given to an access scope, which also receives a callback that dismisses the sheet.
 */
#include "presentation/handheld/pda_revoke_sheet.h"

#include "presentation/shell/access_scope.h"
#include "presentation/shell/sheet_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {

PdaRevokeSheet::PdaRevokeSheet(PosStore& store, const QString& label, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("pda-revoke-sheet"));
    setMinimumWidth(520);
    setMaximumWidth(600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The builder captures the label by value, so it stays valid even if the builder runs after
    // the constructor has returned.
    layout->addWidget(new AccessScope(
        store, QString(), true, false,
        [this, label](QWidget* scope) {
            auto* content = new QWidget(scope);
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(24, 24, 24, 24);
            column->setSpacing(16);
            QLabel* title =
                sheetTitle(QStringLiteral("¿Retirar el enlace de «") + label + QStringLiteral("»?"), content);
            // Keeps markup characters in a device label literal.
            title->setTextFormat(Qt::PlainText);
            column->addWidget(title);
            column->addWidget(sheetText(
                QStringLiteral(
                    "Dejará de funcionar al instante. Si tenía una operación sin confirmar, compruébala "
                    "antes en Tickets. Para volver a usarlo tendrás que crear un QR de enlace nuevo."),
                QString(), content));
            // Filled in by sheetActions through the pointer, so it can be named only after that
            // call.
            QPushButton* yes = nullptr;
            column->addLayout(sheetActions(
                this, QStringLiteral("pda-revoke"), QStringLiteral("Retirar enlace"),
                [this] { finish(true); }, &yes));
            yes->setObjectName(QStringLiteral("pda-revoke-confirm"));
            return content;
        },
        [this] { dismiss(); }, this));
}

} // namespace norvan
