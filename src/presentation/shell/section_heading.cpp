/*
 * Assembles a section heading in one holder widget: a fixed-width column with the two labels
 * enters the flow layout first and the caller's buttons follow in list order.
 */
#include "presentation/shell/section_heading.h"

#include "presentation/shell/flow_layout.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace norvan {

QWidget* heading(const QString& title, const QString& subtitle, const QList<QWidget*>& buttons,
                 const QString& id, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(id + QStringLiteral("-heading"));
    auto* flow = new FlowLayout(holder, 12);
    auto* column = new QWidget(holder);
    column->setFixedWidth(320);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, column);
    titleLabel->setObjectName(id + QStringLiteral("-title"));
    QFont font = titleLabel->font();
    // Both sizes scale the label's own font, so they follow the font in use: from 10 points the
    // title becomes 16 and the subtitle 9.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    titleLabel->setFont(font);
    texts->addWidget(titleLabel);
    auto* subtitleLabel = new QLabel(subtitle, column);
    subtitleLabel->setObjectName(id + QStringLiteral("-subtitle"));
    subtitleLabel->setWordWrap(true);
    QFont small = subtitleLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    subtitleLabel->setFont(small);
    texts->addWidget(subtitleLabel);
    flow->addWidget(column);
    for (QWidget* button : buttons) {
        // The holder takes ownership of the button, so deleting the heading deletes it too.
        button->setParent(holder);
        flow->addWidget(button);
    }
    return holder;
}

} // namespace norvan
