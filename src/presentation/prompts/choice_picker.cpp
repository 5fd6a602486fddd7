#include "presentation/prompts/choice_picker.h"

#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace norvan {

QPushButton* pickerButton(const QString& id, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(id);
    // Its own style sheet: the theme's polish would set the minimum back.
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 4px 48px 4px 16px; min-height: 56px; }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 14, 0);
    row->addStretch();
    auto* arrow = new QLabel(button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setPixmap(
        symbolIcon(Symbol::unfold, button->palette().color(QPalette::ButtonText)).pixmap(20, 20));
    row->addWidget(arrow);
    return button;
}

QPushButton* wholeChip(const QString& text, const QString& id, QWidget* parent, int height) {
    QPushButton* chip = sheetChip(text, id, parent, height);
    QFont bold = chip->font();
    bold.setBold(true);
    // A style sheet width survives the polish that a chosen chip gets again.
    chip->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; }")
                            .arg(QFontMetrics(bold).horizontalAdvance(text) + 8));
    return chip;
}

QCoro::Task<std::optional<int>> pickChoice(Prompts& prompts, QString title, QStringList options,
                                           int current) {
    ChooseRequest request;
    request.title = std::move(title);
    request.options = std::move(options);
    request.current = current;
    const std::optional<int> chosen = co_await prompts.choose(std::move(request));
    if (!chosen || *chosen < 0 || *chosen == current)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace norvan
