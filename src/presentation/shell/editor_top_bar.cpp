/*
 * Builds the top row of an editor page and returns it as one widget: back button, titles, the
 * page's own buttons, then the blank for the fixed buttons. The titles hold the row's only
 * stretch, so they take the width the others leave. Nothing is connected here; the caller wires
 * the back button and fills the action row through the two out parameters.
 */
#include "presentation/shell/editor_top_bar.h"

#include "presentation/shell/elided_label.h"
#include "presentation/shell/fixed_buttons_gap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

// `parent` must not be null: its palette gives the icon its ink, read once here, so a later
// palette change leaves the icon as drawn.
QToolButton* editorIconButton(Symbol symbol, const QString& id, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setIcon(symbolIcon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(24, 24));
    button->setMinimumSize(56, 56);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QWidget* editorTopBar(const QString& prefix, const QString& title, const QString& subtitle, QWidget* parent,
                      QToolButton** back, QHBoxLayout** actions) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(prefix + QStringLiteral("-app-bar"));
    bar->setMinimumHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 0, 4);
    row->setSpacing(10);
    QToolButton* button =
        editorIconButton(Symbol::back, prefix + QStringLiteral("-back"), QStringLiteral("Volver"), bar);
    row->addWidget(button);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    // One line, cut when the window is narrow, so the bar keeps its height.
    auto* heading = new ElidedLabel(bar);
    heading->setObjectName(prefix + QStringLiteral("-title"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    heading->setFont(font);
    heading->setFullText(title);
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* line = new QLabel(subtitle, bar);
        QFont small = line->font();
        small.setPixelSize(12);
        line->setFont(small);
        // Ignored keeps the text out of the width reckoning, so a long subtitle is clipped instead
        // of forcing the bar wider.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titles->addWidget(line);
    }
    row->addLayout(titles, 1);
    auto* own = new QHBoxLayout;
    own->setSpacing(8);
    row->addLayout(own);
    row->addWidget(new FixedButtonsGap(bar));
    // Either out parameter may be null when the page has no use for it.
    if (back)
        *back = button;
    if (actions)
        *actions = own;
    return bar;
}

} // namespace norvan
