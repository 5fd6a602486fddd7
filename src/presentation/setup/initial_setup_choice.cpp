/*
 * Builds a page with two choices and passes each press to the callback given for it. It keeps no
 * state and neither hides nor closes itself, so the callbacks must bring about what follows;
 * SetupPage does this through its model. The contents sit in a scroll area so that they stay
 * reachable in a low window.
 */
#include "presentation/setup/initial_setup_choice.h"

#include "presentation/shell/page_parts.h"
#include "presentation/window/terminal_window_menu_anchor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

QPushButton* choiceButton(const QString& text, const QString& id, bool filled, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    // Set before the button is first styled: Qt does not evaluate a style sheet's property
    // selectors again by itself when a property changes later.
    button->setProperty("filled", filled);
    button->setFixedHeight(64);
    return button;
}

} // namespace

InitialSetupChoice::InitialSetupChoice(std::function<void()> onCreate, std::function<void()> onRestore,
                                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("initial-setup-choice"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* area = new QWidget(scroll);
    auto* centre = new QHBoxLayout(area);
    auto* content = new QWidget(area);
    content->setMaximumWidth(600);
    // With stretch 0 beside the content's 100, the spacers get width only once the content has
    // reached its 600.
    centre->addStretch();
    centre->addWidget(content, 100);
    centre->addStretch();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 24, 8, 24);
    column->setSpacing(16);
    // Together with the stretch at the end this centres the column vertically; when the window is
    // too low both shrink to nothing and the area scrolls.
    column->addStretch();
    column->addWidget(new TerminalWindowMenuAnchor(48, false, content), 0, Qt::AlignLeft);
    QLabel* heading = wrappedLabel(QStringLiteral("Bienvenido a Norvan Vantela"), content);
    QFont headingFont = heading->font();
    // A 10 point label font gives a 17 point heading.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.7);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    column->addWidget(heading);
    column->addWidget(
        wrappedLabel(QStringLiteral("¿Empiezas de cero o ya tienes una copia de tu bar?"), content));
    QPushButton* create =
        choiceButton(QStringLiteral("Crear un bar nuevo"), QStringLiteral("setup-create-new"), true, content);
    // The callback is copied into the connection because the parameter ends with the constructor.
    // An empty std::function would throw when called, so it is skipped.
    connect(create, &QPushButton::clicked, this, [onCreate] {
        if (onCreate)
            onCreate();
    });
    column->addWidget(create);
    QPushButton* restore = choiceButton(QStringLiteral("Restaurar una copia"),
                                        QStringLiteral("setup-restore-backup"), false, content);
    connect(restore, &QPushButton::clicked, this, [onRestore] {
        if (onRestore)
            onRestore();
    });
    column->addWidget(restore);
    column->addWidget(wrappedLabel(
        QStringLiteral(
            "Recupera carta, mesas, personal, ajustes y tickets desde una copia de Norvan. No hace falta "
            "volver a introducirlos. Si solo estás actualizando este PC, deberían aparecer "
            "automáticamente: no crees otro bar."),
        content));
    QLabel* fiscal = wrappedLabel(QStringLiteral("Fiscal no conectado"), content);
    QFont small = fiscal->font();
    // A fixed pixel size, so unlike the heading this line does not grow with the label font.
    small.setPixelSize(12);
    fiscal->setFont(small);
    column->addWidget(fiscal);
    column->addStretch();
    scroll->setWidget(area);
}

} // namespace norvan
