/*
 * Lets the user type a drawing's width and height and answers both as one size. Keypad and
 * keyboard both go through press, which passes the key to m_entry and renders again. m_entry alone
 * holds the typed texts, the active field and whether the size is valid; the widgets only show its
 * state. showFloorDimensions opens the dialog and turns its answer into an optional size.
 */
#include "presentation/floor/floor_dimensions_dialog.h"

#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/touch_key.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 400;
constexpr int kKeyHeight = 56;

} // namespace

FloorDimensionsDialog::FloorDimensionsDialog(qint64 width, qint64 height, QWidget* parent)
    : Sheet(parent), m_entry(width, height) {
    setObjectName(QStringLiteral("floorDimensionsDialog"));
    // Lets the sheet itself take the keyboard focus, so that typed digits reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("Medidas exactas del dibujo"));
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(
        sheetText(QStringLiteral("Medidas antes del giro, en píxeles del plano; no son centímetros reales."),
                  {}, content));

    auto* fields = new QWidget(content);
    QGridLayout* fieldRow = buttonGrid(fields, 2);
    // The same index names the button, picks its column and tells m_entry which field is meant, so
    // the three must stay in step.
    for (int field = 0; field < 2; ++field) {
        auto* button = new TouchKey(fields, 64);
        button->setObjectName(QStringLiteral("floor-size-field-%1").arg(field));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this, field] {
            m_entry.choose(field);
            render();
        });
        fieldRow->addWidget(button, 0, field);
        m_fields[field] = button;
    }
    column->addWidget(fields);
    m_activeLine = sheetText(QString(), QStringLiteral("floor-size-active"), content);
    column->addWidget(m_activeLine);

    auto* keypad = new QWidget(content);
    QGridLayout* grid = buttonGrid(keypad, 3);
    // Listed row by row as they appear. Each text is also the value that m_entry.edit receives, so
    // changing one changes more than the caption.
    const QStringList keys{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                           QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("C"), QStringLiteral("0"), QStringLiteral("⌫")};
    QFont font = keypad->font();
    font.setPointSize(20);
    font.setWeight(QFont::DemiBold);
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        auto* button = new TouchKey(keypad, kKeyHeight);
        button->setObjectName(QStringLiteral("floor-size-key-") + key);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Only the look differs: the button still sends this sign to press, and the accessible
        // name replaces the missing text.
        if (key == QStringLiteral("⌫")) {
            button->setIcon(symbolIcon(Symbol::backspace, palette().color(QPalette::ButtonText)));
            button->setIconSize(QSize(28, 28));
            button->setAccessibleName(QStringLiteral("Borrar"));
        } else {
            button->setText(key);
            button->setFont(font);
        }
        connect(button, &QPushButton::clicked, this, [this, key] { press(key); });
        // Three keys to a row: "5" has index 4 and lands in row 1, column 1.
        grid->addWidget(button, i / 3, i % 3);
    }
    column->addWidget(keypad);
    column->addWidget(sheetText(QStringLiteral("Cada medida: de 16 a 1200 px."), {}, content));
    layout->addWidget(sheetScroll(content, kContentWidth, this), 1);
    layout->addLayout(sheetActions(
        this, QStringLiteral("floor-size"), QStringLiteral("Aplicar medidas"), [this] { accept(); },
        &m_accept));
    // Must come last, as render writes to the fields, the active line and m_accept, which
    // sheetActions has only just set.
    render();
}

void FloorDimensionsDialog::press(const QString& key) {
    m_entry.edit(key);
    render();
}

void FloorDimensionsDialog::accept() {
    // Enter arrives here even while the accept button is disabled, so the entry decides again;
    // without a size the dialog stays open.
    if (const std::optional<QSizeF> size = m_entry.accept())
        finish(QVariant::fromValue(*size));
}

void FloorDimensionsDialog::render() {
    const QColor chosen = primaryContainer(palette());
    for (int field = 0; field < 2; ++field) {
        m_fields[field]->setText(m_entry.fieldText(field));
        // The empty style sheet gives a field its normal look back once the other is chosen.
        m_fields[field]->setStyleSheet(
            field == m_entry.active() ? QStringLiteral("QPushButton { background: %1; }").arg(chosen.name())
                                      : QString());
    }
    m_activeLine->setText(m_entry.activeLine());
    m_accept->setEnabled(m_entry.valid());
}

void FloorDimensionsDialog::keyPressEvent(QKeyEvent* event) {
    // Qt reports the numeric keypad's key as Enter and the main one as Return. Both stop here even
    // when the size is not valid, so Sheet never sees them.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        // The same sign as on the keypad, so both ways of deleting act alike.
        press(QStringLiteral("⌫"));
        return;
    }
    const QString typed = event->text();
    // Compared with 0 and 9 because QChar::isDigit also accepts the digits of other scripts.
    if (typed.size() == 1 && typed[0] >= QLatin1Char('0') && typed[0] <= QLatin1Char('9')) {
        press(typed);
        return;
    }
    Sheet::keyPressEvent(event);
}

QCoro::Task<std::optional<QSizeF>> showFloorDimensions(QPointer<Navigator> navigator,
                                                       FloorDimensionsRequest request) {
    // Tested before the dialog is created, which would otherwise be left with nobody to show it.
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new FloorDimensionsDialog(request.width, request.height);
    const QVariant answer = co_await navigator->showSheet(dialog);
    // Without this test toSizeF would turn a missing answer into a size of -1 by -1, and the
    // caller would take it for a result.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional<QSizeF>(answer.toSizeF());
}

} // namespace norvan
