/*
 * Builds a scrolling page that presents one pairing text twice, as a QR square and as a code
 * hidden behind a toggle. The constructor lays everything out once from the view it is given;
 * afterwards only the toggle changes the page, through setManualCodeShown. Copying asks the store
 * for permission at the moment of the click. Closing is left entirely to the callback handed to
 * the top bar.
 */
#include "presentation/handheld/pda_pairing_page.h"

#include "data/store/pos_store.h"
#include "presentation/documents/document_parts.h"
#include "presentation/handheld/pda_download_sheet.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/window/terminal_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {

// The page keeps its own view but only a reference to the store, so the store must outlive it.
PdaPairingPage::PdaPairingPage(PosStore& store, PdaPairingView view, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent), m_store(store), m_view(std::move(view)) {
    setObjectName(QStringLiteral("pda-pairing-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(documentTopBar(QStringLiteral("Escanea este QR"), QStringLiteral("pda-pairing-back"),
                                     std::move(close), nullptr, this));

    QScrollArea* scroll = touchList(QStringLiteral("pda-pairing-scroll"), this);
    auto* body = new QWidget(scroll);
    auto* centre = new QHBoxLayout(body);
    auto* column = new QWidget(body);
    column->setMaximumWidth(720);
    centre->addWidget(column);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(16, 24, 16, 24);
    items->setSpacing(16);
    // Plain text is forced because the device label is typed by hand: a name such as "<b>Bar</b>"
    // is then shown literally instead of being read as markup.
    const auto centred = [column](const QString& text, const QString& id) {
        QLabel* label = sheetText(text, id, column);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    QLabel* title = centred(m_view.label, QStringLiteral("pda-pairing-label"));
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    title->setFont(large);
    items->addWidget(title);
    items->addWidget(centred(
        m_view.kitchen
            ? QStringLiteral(
                  "En Norvan Cocina: «Escanear QR del TPV». Este enlace solo autoriza la pantalla de "
                  "preparación; no cobra ni accede a caja. No necesitas escribir un código ni un PIN de "
                  "camarero.")
            : QStringLiteral(
                  "En Norvan Comandero: «Escanear QR del TPV». Después entra según la asignación de este "
                  "dispositivo: preguntando usuario, con PIN o directamente si está autorizado."),
        QString()));
    items->addWidget(whiteQrSquare(m_view.pairingText, 260, 20, QStringLiteral("pda-pairing-qr"), column), 0,
                     Qt::AlignHCenter);
    items->addWidget(
        centred(QStringLiteral("Privado · este QR autoriza el móvil. No lo publiques."), QString()));
    // Created without a caption; setManualCodeShown at the end of the constructor supplies it.
    m_toggle = sheetButton(QString(), QStringLiteral("pda-pairing-manual"), column);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setManualCodeShown(!m_manualShown); });
    items->addWidget(m_toggle, 0, Qt::AlignHCenter);
    m_manual = new QWidget(column);
    auto* manual = new QVBoxLayout(m_manual);
    manual->setContentsMargins(0, 0, 0, 0);
    QLabel* code = centred(m_view.pairingText, QStringLiteral("pda-pairing-code"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->setWordWrap(true);
    manual->addWidget(code);
    QPushButton* copy =
        sheetButton(QStringLiteral("Copiar código privado"), QStringLiteral("pda-pairing-copy"), m_manual);
    connect(copy, &QPushButton::clicked, this, &PdaPairingPage::copyCode);
    manual->addWidget(copy, 0, Qt::AlignHCenter);
    items->addWidget(m_manual);
    items->addStretch();
    // The body already has its filled layout here, which QScrollArea needs before setWidget; the
    // scroll area then owns the body.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    // Must come after m_toggle and m_manual are created, since it dereferences both and neither
    // has a default.
    setManualCodeShown(false);
}

// Keeps flag, caption and visibility in step. From the hidden state a click passes !false, so the
// code appears and the caption offers to hide it.
void PdaPairingPage::setManualCodeShown(bool shown) {
    m_manualShown = shown;
    m_toggle->setText(shown ? QStringLiteral("Ocultar código manual")
                            : QStringLiteral("No puedo escanear · usar código"));
    m_manual->setVisible(shown);
}

void PdaPairingPage::copyCode() {
    try {
        // Checked before the clipboard is touched, and on each call, so permission lost while the
        // page is open still blocks the copy. The catch also keeps the exception from escaping a
        // Qt slot.
        m_store.requireActor(true);
    } catch (...) {
        return;
    }
    QGuiApplication::clipboard()->setText(m_view.pairingText);
    // The copy has already happened; without an enclosing terminal window only the notice is
    // skipped.
    if (TerminalWindow* window = TerminalWindow::of(this))
        Q_EMIT window->notices().snackBarNotice(
            Notice{QStringLiteral("Código privado copiado. Compártelo solo con este móvil."), false, 4000});
}

} // namespace norvan
