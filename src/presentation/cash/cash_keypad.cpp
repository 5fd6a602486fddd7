#include "presentation/cash/cash_keypad.h"

#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/touch_key.h"

#include <QGridLayout>

namespace norvan {

QWidget* cashKeypad(QWidget* parent, const QString& prefix, const QString& last, int pointSize,
                    std::function<void(const QString&)> press) {
    auto* keypad = new QWidget(parent);
    QGridLayout* grid = buttonGrid(keypad, 3);
    grid->setSpacing(8);
    const QStringList keys{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("0"), last};
    QFont font = keypad->font();
    font.setPointSize(pointSize);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto* button = new TouchKey(keypad, 56);
        button->setObjectName(prefix + key);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (key == QStringLiteral("←")) {
            button->setIcon(symbolIcon(Symbol::backspace, keypad->palette().color(QPalette::ButtonText)));
            button->setIconSize(QSize(28, 28));
            button->setAccessibleName(QStringLiteral("Borrar"));
        } else {
            button->setText(key);
            button->setFont(font);
        }
        QObject::connect(button, &QPushButton::clicked, keypad, [press, key] { press(key); });
        grid->addWidget(button, i / 3, i % 3);
    }
    return keypad;
}

} // namespace norvan
