/*
 * Builds two widgets that document screens have in common: a framed tag and a page's top bar. Both
 * are created under the parent given, and the bar hands its back button's click to the caller's
 * function.
 */
#include "presentation/documents/document_parts.h"

#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace norvan {

QLabel* documentTagLabel(const DocumentTag& tag, QWidget* parent) {
    auto* label = new QLabel(tag.text, parent);
    label->setObjectName(QStringLiteral("document-tag"));
    // Plain text keeps a tag that contains markup from being rendered as HTML.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(11.5 * 0.75); // logical pixels to points
    font.setBold(true);
    label->setFont(font);
    // Both places marked %1 take the same colour, so text and frame match.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 6px; "
                                        "padding: 1px 6px; }")
                             .arg(tag.color.name()));
    return label;
}

QWidget* documentTopBar(const QString& title, const QString& backId, std::function<void()> back,
                        QLabel** titleLabel, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setMinimumHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 4);
    QToolButton* button = pageBackButton(backId, bar);
    // With the bar as context, the connection ends when the bar is destroyed.
    QObject::connect(button, &QToolButton::clicked, bar, [back] {
        if (back)
            back();
    });
    row->addWidget(button);
    QLabel* heading = sheetTitle(title, bar);
    row->addWidget(heading, 1);
    row->addWidget(new FixedButtonsGap(bar));
    if (titleLabel)
        *titleLabel = heading;
    return bar;
}

} // namespace norvan
