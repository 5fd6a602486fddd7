/*
 * Builds the widgets that prompt sheets share. The buttons build on one another: answerButtons
 * takes its cancel from sheetButton and its confirm from filledSheetButton, which is sheetButton
 * plus a "filled" property.
 */
#include "presentation/prompts/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace norvan {

QLabel* sheetTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("promptTitle"));
    // Plain text, so that a title with "<" or "&" in it is shown as typed and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* sheetButton(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(id);
    b->setMinimumSize(96, 56);
    return b;
}

QPushButton* filledSheetButton(const QString& text, const QString& id, QWidget* parent) {
    QPushButton* b = sheetButton(text, id, parent);
    b->setProperty("filled", true);
    return b;
}

// "Cancelar" and the confirm button, side by side at the right.
QHBoxLayout* answerButtons(Sheet* sheet, const QString& yesLabel, std::function<void()> submit) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("promptNo"), sheet);
    // Without focus of its own, a tapped button leaves the keyboard focus where it was.
    no->setFocusPolicy(Qt::NoFocus);
    // An invalid QVariant is what the dialogs read as a cancel.
    QObject::connect(no, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant()); });
    auto* yes = filledSheetButton(yesLabel, QStringLiteral("promptYes"), sheet);
    yes->setFocusPolicy(Qt::NoFocus);
    QObject::connect(yes, &QPushButton::clicked, sheet, std::move(submit));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    return buttons;
}

} // namespace norvan
