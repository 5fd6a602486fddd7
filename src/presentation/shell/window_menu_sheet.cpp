/*
 * Builds a sheet with three flat entries and closes it with the one that was tapped. A shared
 * helper makes the entries look alike, and the constructor stacks them with a line before the
 * last. Each click ends the sheet through finish with a WindowAction as an int, so the window
 * itself is changed by whoever opened the sheet.
 */
#include "presentation/shell/window_menu_sheet.h"

#include "presentation/shell/guard_screen.h"
#include "presentation/shell/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {

namespace {

// The icon and text are the button's own; a hint, when given, is a child label laid over it.
QPushButton* entry(const QString& id, const QString& text, const QIcon& icon, const QString& hint,
                   QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(id);
    button->setFixedHeight(64);
    button->setFlat(true);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet(
        QStringLiteral("text-align: left; padding-left: 16px; border: none; background: transparent;"));
    if (!hint.isEmpty()) {
        auto* small = new QLabel(hint, button);
        QFont font = small->font();
        font.setPointSize(12);
        small->setFont(font);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(0, 0, 16, 0);
        // The stretch takes the free width, so the hint sits at the right edge, 16 pixels in,
        // opposite the left-aligned text.
        layout->addStretch();
        layout->addWidget(small);
    }
    return button;
}

} // namespace

WindowMenuSheet::WindowMenuSheet(bool fullscreen, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("windowMenu"));
    setAccessibleName(QStringLiteral("Opciones de ventana"));
    setMinimumWidth(280);
    setMaximumWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    // The entry names the state it leads to, not the present one: with fullscreen true it reads
    // "Modo ventana" and shows the windowed icon.
    auto* toggle = entry(
        QStringLiteral("windowMenuToggle"),
        fullscreen ? QStringLiteral("Modo ventana") : QStringLiteral("Pantalla completa"),
        symbolIcon(fullscreen ? Symbol::windowed : Symbol::fullScreen, palette().color(QPalette::ButtonText)),
        QStringLiteral("F11"), this);
    auto* minimize = entry(QStringLiteral("windowMenuMinimize"), QStringLiteral("Minimizar"),
                           symbolIcon(Symbol::minimize, palette().color(QPalette::ButtonText)), {}, this);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    auto* exit = entry(QStringLiteral("windowMenuExit"), QStringLiteral("Salir de Norvan"),
                       symbolIcon(Symbol::close, palette().color(QPalette::ButtonText)), {}, this);
    layout->addWidget(toggle);
    layout->addWidget(minimize);
    layout->addWidget(divider);
    layout->addWidget(exit);
    connect(toggle, &QPushButton::clicked, this, [this] { finish(int(WindowAction::toggle)); });
    connect(minimize, &QPushButton::clicked, this, [this] { finish(int(WindowAction::minimize)); });
    connect(exit, &QPushButton::clicked, this, [this] { finish(int(WindowAction::exit)); });
}

} // namespace norvan
