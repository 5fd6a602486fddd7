/*
 * Lets the user pick a kind of drawing from a grid of buttons built from floorItemKinds(). A click
 * finishes the sheet with that kind's key, while Cancelar dismisses it. showFloorItemKinds wraps
 * this for callers: it shows the sheet, waits for the answer and turns an invalid one into an
 * empty optional.
 */
#include "presentation/floor/floor_item_kind_sheet.h"

#include "domain/floor_item.h"
#include "presentation/floor/floor_item_icons.h"
#include "presentation/floor/floor_item_shape.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kColumns = 4;

// The kind's icon in its default colour; walls, columns and texts get a drawn sign of their own.
QIcon kindIcon(const QString& kind, const QColor& color) {
    return paintedIcon(QSize(30, 30), 1, [&](QPainter& painter) {
        const QRectF box(2, 2, 26, 26);
        if (const std::optional<FloorIcon> icon = floorItemIcon(kind)) {
            paintFloorIcon(painter, *icon, box, color);
        } else if (kind == QStringLiteral("pared")) {
            // With its round ends the line covers x from 1 to 29, just inside the 30-wide icon.
            painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(3, 15), QPointF(27, 15));
        } else if (kind == QStringLiteral("columna")) {
            painter.setPen(QPen(color, 3));
            painter.drawEllipse(box.adjusted(3, 3, -3, -3));
        } else {
            // Any other kind without an icon ends up here too, so a new kind shows a T until it
            // gets an icon or a branch of its own.
            QFont font = painter.font();
            font.setPixelSize(20);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
        }
    });
}

} // namespace

FloorItemKindSheet::FloorItemKindSheet(QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("floorItemKindSheet"));
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("Añadir dibujo"));
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 12);
    column->addWidget(
        sheetText(QStringLiteral("Para orientarse en el plano: no se venden ni se abren. Luego puedes "
                                 "moverlo, cambiar su tamaño, girarlo y ponerle un texto."),
                  {}, content));
    auto* kinds = new QWidget(content);
    auto* grid = new QGridLayout(kinds);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QList<FloorItemKind>& all = floorItemKinds();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const FloorItemKind& kind = all[i];
        auto* button = new QToolButton(kinds);
        button->setObjectName(QStringLiteral("item-kind-") + kind.key);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // An item carrying just the kind is enough for floorItemColor, so the buttons and the plan
        // take their colours from the same rule.
        button->setIcon(kindIcon(kind.key, floorItemColor(FloorItem{.kind = kind.key})));
        button->setIconSize(QSize(30, 30));
        button->setText(kind.label);
        button->setFixedSize(124, 92);
        // The handler runs long after the loop, so it captures its own copy of the key.
        const QString key = kind.key;
        connect(button, &QToolButton::clicked, this, [this, key] { finish(key); });
        // Fills row by row: index 5 lands in row 1, column 1.
        grid->addWidget(button, int(i / kColumns), int(i % kColumns));
    }
    column->addWidget(kinds);
    // Each column counts as 132, a button of 124 plus the spacing of 8. Four columns ask for 528,
    // while the buttons and their three gaps take 520.
    layout->addWidget(sheetScroll(content, kColumns * 132, this), 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton* cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("item-kind-cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(cancel);
    layout->addLayout(actions);
}

// The pointer is taken by value, so the coroutine holds its own copy, and a navigator that is
// already gone counts as no choice. It is not used again after the wait.
QCoro::Task<std::optional<QString>> showFloorItemKinds(QPointer<Navigator> navigator) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new FloorItemKindSheet);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QString>(answer.toString());
}

} // namespace norvan
