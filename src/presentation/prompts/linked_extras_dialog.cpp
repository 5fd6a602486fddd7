/*
 * Lets the user set how many units of each extra to remove, with a minus key, a count and a plus
 * key per extra. Every tap changes the LinkedExtrasModel and then calls render(), which refreshes
 * all rows from it. Confirming finishes the sheet with the model's result, which
 * showLinkedExtras() unpacks for its caller.
 */
#include "presentation/prompts/linked_extras_dialog.h"

#include "presentation/shell/sheet_parts.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kListWidth = 480;
constexpr qreal kThemePointSize = 11;

} // namespace

qreal textScale() {
    const qreal size = QApplication::font().pointSizeF();
    return size > 0 ? size / kThemePointSize : 1;
}

LinkedExtrasDialog::LinkedExtrasDialog(LinkedExtrasRequest request, int windowHeight, QWidget* parent)
    : Sheet(parent), m_model(std::move(request)) {
    setObjectName(QStringLiteral("linkedExtrasDialog"));
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("¿Qué extras retiras?"));

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);
    column->addWidget(sheetText(m_model.text(), QStringLiteral("linked-extras-text"), content));
    for (const OrderLine& extra : m_model.extras()) {
        column->addSpacing(8);
        column->addWidget(sheetText(LinkedExtrasModel::extraText(extra),
                                    QStringLiteral("extra-name-") + extra.id, content));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QPushButton* less = stepperKey(false, QStringLiteral("extra-minus-") + extra.id,
                                       QStringLiteral("Retirar un extra menos"), content);
        // Created empty: the final render() writes the first count once all rows are stored.
        QLabel* count = sheetText(QString(), QStringLiteral("extra-count-") + extra.id, content);
        count->setAlignment(Qt::AlignCenter);
        QPushButton* more = stepperKey(true, QStringLiteral("extra-plus-") + extra.id,
                                       QStringLiteral("Retirar un extra más"), content);
        // The handlers keep their own copy of the extra, since the loop's reference does not
        // outlive the constructor.
        connect(less, &QPushButton::clicked, this, [this, extra] {
            m_model.less(extra);
            render();
        });
        connect(more, &QPushButton::clicked, this, [this, extra] {
            m_model.more(extra);
            render();
        });
        row->addWidget(less);
        row->addWidget(count, 1);
        row->addWidget(more);
        column->addLayout(row);
        m_rows.append({extra, less, count, more});
    }
    column->addStretch();
    QScrollArea* list = sheetScroll(content, kListWidth, this);
    list->setObjectName(QStringLiteral("linked-extras-list"));
    // The height is worked out once, from the number of extras, the text scale and the window's
    // height at opening; resizing the window later does not change it.
    list->setFixedHeight(LinkedExtrasModel::listHeight(m_model.extras().size(), textScale(), windowHeight));
    layout->addWidget(list);
    // The result is read when the button is pressed, so it includes every step taken until then.
    layout->addLayout(sheetActions(this, QStringLiteral("linked-extras"), QStringLiteral("Retirar selección"),
                                   [this] { finish(QVariant::fromValue(m_model.result())); }));
    render();
}

// Refreshes every row, disabling a key at the end of its range so that the limits show before a
// tap.
void LinkedExtrasDialog::render() {
    for (const Row& row : std::as_const(m_rows)) {
        row.less->setEnabled(m_model.canLess(row.extra));
        row.more->setEnabled(m_model.canMore(row.extra));
        row.count->setText(m_model.countText(row.extra));
    }
}

// The navigator's height is read before waiting and the navigator is not touched afterwards, so it
// may go away in the meantime.
QCoro::Task<std::optional<UnitsByLine>> showLinkedExtras(QPointer<Navigator> navigator,
                                                         LinkedExtrasRequest request) {
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new LinkedExtrasDialog(std::move(request), navigator->height());
    const QVariant answer = co_await navigator->showSheet(dialog);
    // An invalid answer means the sheet closed without confirming. A confirmed selection is passed
    // on even if it holds no units, so callers can tell the two apart.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<UnitsByLine>());
}

} // namespace norvan
