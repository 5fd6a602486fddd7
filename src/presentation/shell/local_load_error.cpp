/*
 * Fills a page with an icon, a message that the local data could not be read and a button to try
 * again. It loads nothing itself; what a retry does is up to the callback given to the
 * constructor.
 */
#include "presentation/shell/local_load_error.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {

LocalLoadError::LocalLoadError(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("localLoadError"));
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // The body follows the viewport's size, so the stretches above and below centre the content;
    // when the window is too low for it, the page scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->addStretch();
    auto* icon = new QLabel(body);
    icon->setPixmap(symbolIcon(Symbol::storage, palette().color(QPalette::WindowText)).pixmap(40, 40));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text =
        new QLabel(QStringLiteral("No se pudieron leer los datos locales. No se ha borrado nada. Puedes "
                                  "reintentar o volver atrás."),
                   body);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(520);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    auto* button = new QPushButton(symbolIcon(Symbol::reload, themeColor(Role::onFilled)),
                                   QStringLiteral("Reintentar"), body);
    button->setObjectName(QStringLiteral("localLoadRetry"));
    button->setProperty("filled", true);
    button->setMinimumHeight(56);
    connect(button, &QPushButton::clicked, this, [retry = std::move(retry)] {
        // An empty `retry` is accepted and leaves the button without effect.
        if (retry)
            retry();
    });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Set last, since a scroll area needs the body's layout in place first; it then owns the body.
    scroll->setWidget(body);
}

} // namespace norvan
