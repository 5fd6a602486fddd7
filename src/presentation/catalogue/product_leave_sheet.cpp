/*
 * Asks what to do with unsaved changes and answers through finish(): true to save, false to
 * discard, while going on editing takes the dismiss() path. The wording and the two answers that
 * leave the form follow the terminal's access key for as long as the sheet is open.
 */
#include "presentation/catalogue/product_leave_sheet.h"

#include "presentation/prompts/confirm_sheet.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_access.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {

ProductLeaveSheet::ProductLeaveSheet(ProductLeaveRequest request, QWidget* parent)
    : Sheet(parent), m_request(std::move(request)) {
    setObjectName(QStringLiteral("productLeaveSheet"));
    setDismissible(false);
    // As wide as its three answers need: cut, they read as nonsense.
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    m_title = sheetTitle(QString(), this);
    layout->addWidget(m_title);
    m_text = sheetText(QString(), QStringLiteral("product-leave-text"), this);
    layout->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Keeping the work is the main answer, and the one that holds the focus.
    QPushButton* keep =
        filledSheetButton(QStringLiteral("Seguir editando"), QStringLiteral("product-keep-editing"), this);
    connect(keep, &QPushButton::clicked, this, [this] { dismiss(); });
    buttons->addWidget(keep);
    m_discard = sheetButton(QStringLiteral("Descartar cambios"), QStringLiteral("product-discard"), this);
    markDestructive(m_discard);
    connect(m_discard, &QPushButton::clicked, this, [this] { finish(false); });
    buttons->addWidget(m_discard);
    m_save =
        sheetButton(QStringLiteral("Guardar y continuar"), QStringLiteral("product-save-continue"), this);
    connect(m_save, &QPushButton::clicked, this, [this] { finish(true); });
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    setFocusProxy(keep);
    keep->setDefault(true);
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, &ProductLeaveSheet::follow);
    // The signal reports later changes only. This first call fills the labels, created empty, and
    // covers a key that had already changed before the sheet was built.
    follow(TerminalAccess::instance().value());
}

void ProductLeaveSheet::follow(const QString& key) {
    // Compared with the key in the request, not with the last one seen: if the key goes from A to
    // B and back to A, both buttons return.
    const bool same = key == m_request.accessKey;
    m_title->setText(same ? QStringLiteral("Cambios sin guardar") : QStringLiteral("Sesión cambiada"));
    m_text->setText(same ? QStringLiteral("Has modificado «") + m_request.name +
                               QStringLiteral("». ¿Qué quieres hacer?")
                         : QStringLiteral("Cierra este aviso y recupera el acceso para continuar."));
    // Under another session neither saving nor discarding can be chosen, which leaves going on
    // editing as the one button.
    m_discard->setVisible(same);
    m_save->setVisible(same);
}

} // namespace norvan
