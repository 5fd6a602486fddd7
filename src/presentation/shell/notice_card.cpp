/*
 * Builds one self-contained message panel: stretches above and below hold a card of limited width
 * in the middle, with a heading, the text and one button. Qt's parent chain owns the widgets, so
 * deleting the returned panel frees them together.
 */
#include "presentation/shell/notice_card.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {

// A centred card with a title, a text and a "Cerrar" button.
QWidget* noticeCard(const QString& id, const QString& title, const QString& text,
                    const std::function<void()>& close, QLabel** textLabel, QWidget* parent) {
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
    // The lambda keeps its own copy of the function, so the caller's may go out of scope. The tap
    // does nothing else: hiding or deleting the panel is up to close, and an empty function leaves
    // the card standing.
    QObject::connect(button, &QPushButton::clicked, panel, [close] {
        if (close)
            close();
    });
    layout->addWidget(button, 0, Qt::AlignRight);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return panel;
}

} // namespace norvan
