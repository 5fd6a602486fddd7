/*
 * Shows the download link of the waiter or the kitchen app as a QR code, as selectable text and
 * through a copy button. One flag picks the app's name, link and wording. The link is fetched once
 * and shared by all three, so they cannot disagree. whiteQrSquare builds the code's white surround
 * apart from the sheet, so it can serve other texts and sizes.
 */
#include "presentation/handheld/pda_download_sheet.h"

#include "presentation/handheld/pair_qr.h"
#include "presentation/handheld/pda_page_model.h"
#include "presentation/shell/sheet_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {

QWidget* whiteQrSquare(const QString& text, int side, int margin, const QString& id, QWidget* parent) {
    auto* square = new QWidget(parent);
    square->setObjectName(id);
    // A plain child widget does not fill its background by itself. PairQr paints only dark
    // modules, so without this fill the light ones would take the colour of whatever lies behind.
    square->setAutoFillBackground(true);
    QPalette white = square->palette();
    white.setColor(QPalette::Window, Qt::white);
    square->setPalette(white);
    // The margin goes on both sides: 240 with a margin of 24 gives a square of 288. It leaves the
    // light border that readers need to find the code, even on a dark theme.
    square->setFixedSize(side + 2 * margin, side + 2 * margin);
    auto* qr = new PairQr(text, square);
    // No layout manages the code, so it keeps this place; the fixed size of the square is what
    // keeps the margins equal.
    qr->setGeometry(margin, margin, side, side);
    return square;
}

PdaDownloadSheet::PdaDownloadSheet(bool kitchen, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("pda-download-sheet"));
    const QString link = PdaPageModel::downloadLink(kitchen);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(
        sheetTitle(PdaPageModel::appName(kitchen) + QStringLiteral(" · descargar Android"), this));
    layout->addWidget(sheetText(
        kitchen
            ? QStringLiteral("QR público de descarga para la tableta de cocina. Después enlázala con su "
                             "QR privado (paso 3).")
            : QStringLiteral("QR público de descarga para los móviles de sala. Después enlaza cada uno con "
                             "su QR privado (paso 3)."),
        QString(), this));
    // At the minimum width of 480 the side margins leave 432, enough for this square of 288.
    layout->addWidget(
        whiteQrSquare(link, 240, 24,
                      kitchen ? QStringLiteral("kitchen-download-qr") : QStringLiteral("waiter-download-qr"),
                      this),
        0, Qt::AlignHCenter);
    QLabel* shown = sheetText(link, QStringLiteral("pda-download-link"), this);
    shown->setTextFormat(Qt::PlainText);
    // Selection is the only interaction allowed, so the link can be marked with the mouse but a
    // click does not open it.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown);
    layout->addWidget(
        sheetText(QStringLiteral("Distribución directa de piloto. No es Google Play. La descarga no "
                                 "concede acceso a caja ni enlaza el dispositivo."),
                  QString(), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* copy =
        sheetButton(QStringLiteral("Copiar enlace"), QStringLiteral("pda-download-copy"), this);
    // The link is captured by value because the button can be clicked long after the constructor's
    // local has gone.
    connect(copy, &QPushButton::clicked, this, [link] { QGuiApplication::clipboard()->setText(link); });
    buttons->addWidget(copy);
    QPushButton* close =
        filledSheetButton(QStringLiteral("Cerrar"), QStringLiteral("pda-download-close"), this);
    connect(close, &QPushButton::clicked, this, [this] { dismiss(); });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    setMaximumWidth(560);
}

} // namespace norvan
