/*
 * Shows a question or a notice and answers true for yes and false for no or a dismissal. An empty
 * `yesLabel` leaves only the no button. `safeNo` moves the emphasis: it fills the no button and
 * puts yes in the danger ink, while otherwise yes is the filled one.
 */
#include "presentation/prompts/confirm_sheet.h"

#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvan {

void markDestructive(QPushButton* button) {
    button->setStyleSheet(themed(QStringLiteral("color: {danger};")));
}

ConfirmSheet::ConfirmSheet(const ConfirmRequest& request, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("confirmSheet"));
    setDismissible(request.dismissible);
    // A notice with one button loses nothing when a tap beside it closes it.
    setQuestion(!request.yesLabel.isEmpty());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(16);
    layout->addWidget(sheetTitle(request.title, this));
    auto* text = new QLabel(request.text, this);
    text->setObjectName(QStringLiteral("promptText"));
    // Plain text shows characters such as "<" as they are instead of reading them as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMaximumWidth(request.maxTextWidth);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Picks the function that makes the button; both must keep the same signature for this choice
    // to compile.
    const auto button = [](bool filled) { return filled ? filledSheetButton : sheetButton; };
    auto* no = button(request.safeNo)(request.noLabel, QStringLiteral("promptNo"), this);
    connect(no, &QPushButton::clicked, this, [this] { finish(false); });
    buttons->addWidget(no);
    if (!request.yesLabel.isEmpty()) {
        auto* yes = button(!request.safeNo)(request.yesLabel, QStringLiteral("promptYes"), this);
        if (request.safeNo)
            markDestructive(yes);
        connect(yes, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(yes);
    }
    layout->addLayout(buttons);
    // Focus given to the sheet goes to no, the button present in both forms, so a stray Space
    // answers false.
    setFocusProxy(no);
    no->setDefault(true);
}

} // namespace norvan
