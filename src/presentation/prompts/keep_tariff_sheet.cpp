/*
 * Asks which tariff an account goes on with by showing two large tinted cards and a cancel button.
 * tariffCard() builds each card as a button with labels laid over it, and the constructor connects
 * the cards to finish() with true or false. Cancelling goes through dismiss() instead, so the
 * caller must tell a missing answer from false.
 */
#include "presentation/prompts/keep_tariff_sheet.h"

#include "presentation/shell/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A choice card tinted with its tariff's colour: a badge, the title and what it means.
QPushButton* tariffCard(const QString& id, const QString& title, const QString& detail, const QColor& color,
                        QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(id);
    // The button has no text of its own, as the title sits in a child label; without this a screen
    // reader would find it unnamed.
    card->setAccessibleName(title);
    card->setFocusPolicy(Qt::NoFocus);
    QColor tint = color;
    // A faint tint keeps the text readable over the tariff's colour. The style sheet needs the
    // HexArgb form, because the plain colour name drops the alpha and would paint the card solid;
    // the border uses that plain name on purpose.
    tint.setAlphaF(0.14);
    // The height in the card's own style sheet: the window's one resets a button's minimum to a
    // key's height when it polishes it, which cut the heading and the second line of the detail.
    card->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 2px solid %2; border-radius: 12px; "
                       "text-align: left; min-height: 96px; }")
            .arg(tint.name(QColor::HexArgb), color.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* badge = new QLabel(card);
    badge->setFixedSize(28, 28);
    // A radius of 14 is half of the 28 pixel side, which makes the square a disc.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(color.name()));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QLabel(title, card);
    QFont heavy = heading->font();
    heavy.setPointSize(17);
    heavy.setWeight(QFont::Black);
    heading->setFont(heavy);
    texts->addWidget(heading);
    auto* below = new QLabel(detail, card);
    below->setWordWrap(true);
    texts->addWidget(below);
    row->addLayout(texts, 1);
    // The labels cover much of the card, so mouse events over them are left to the button, which
    // keeps its whole surface one target.
    for (QLabel* label : {badge, heading, below})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

} // namespace

KeepTariffSheet::KeepTariffSheet(KeepTariffRequest request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("keepTariffSheet"));
    setFixedWidth(460);
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("¿Con qué tarifa sigue?"));
    QPushButton* keep =
        tariffCard(QStringLiteral("keep-tariff-keep"), QStringLiteral("Seguir con ") + request.currentName,
                   QStringLiteral("Todo sigue al mismo precio."), request.currentColor, this);
    // With a current tariff "Barra" and a next one "Terraza", this card reads "Cambiar a Terraza"
    // and says that what is already noted keeps its price.
    QPushButton* change =
        tariffCard(QStringLiteral("keep-tariff-change"), QStringLiteral("Cambiar a ") + request.nextName,
                   QStringLiteral("Lo ya apuntado conserva su precio; lo siguiente, a precio de ") +
                       request.nextName + QStringLiteral("."),
                   request.nextColor, this);
    // Both answers are valid QVariants, false included; testing the value alone would confuse
    // changing the tariff with cancelling.
    connect(keep, &QPushButton::clicked, this, [this] { finish(true); });
    connect(change, &QPushButton::clicked, this, [this] { finish(false); });
    layout->addWidget(keep);
    layout->addWidget(change);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("keep-tariff-cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

} // namespace norvan
