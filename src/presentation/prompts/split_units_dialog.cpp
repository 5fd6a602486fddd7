/*
 * Shows each order line with a less key, a count and a more key, and answers with the units chosen
 * per line. The model holds the counts and decides what is allowed. A key changes the model and
 * then calls render, which copies the model's state to the widgets, so the widgets hold no state
 * of their own. showSplitUnits opens the dialog and converts its answer.
 */
#include "presentation/prompts/split_units_dialog.h"

#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 560;
constexpr int kLineTextWidth = 210;

} // namespace

SplitUnitsDialog::SplitUnitsDialog(SplitUnitsRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request)) {
    setObjectName(QStringLiteral("splitUnitsDialog"));
    // Read through the model, because `request` was moved into it.
    QVBoxLayout* layout = dialogLayout(this, m_model.request().title);

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);
    column->addWidget(
        sheetText(m_model.request().explanation, QStringLiteral("split-units-explanation"), content));
    for (const OrderLine& line : m_model.lines()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* text = sheetText(SplitUnitsModel::lineText(line),
                                 QStringLiteral("split-units-line-") + line.id, content);
        text->setFixedWidth(kLineTextWidth);
        row->addWidget(text);
        QPushButton* less = stepperKey(false, QStringLiteral("split-units-less-") + line.id,
                                       SplitUnitsModel::lessTip(line), content);
        // Left blank here; the render at the end of the constructor fills it.
        QLabel* count = sheetText(QString(), QStringLiteral("split-units-count-") + line.id, content);
        count->setAlignment(Qt::AlignCenter);
        count->setMinimumWidth(48);
        QFont bold = count->font();
        bold.setPointSizeF(bold.pointSizeF() * 1.3);
        bold.setBold(true);
        count->setFont(bold);
        QPushButton* more = stepperKey(true, QStringLiteral("split-units-more-") + line.id,
                                       SplitUnitsModel::moreTip(line), content);
        // Captures a copy of the line, so the handler doesn't depend on the loop's reference.
        connect(less, &QPushButton::clicked, this, [this, line] {
            m_model.less(line);
            render();
        });
        connect(more, &QPushButton::clicked, this, [this, line] {
            m_model.more(line);
            render();
        });
        row->addWidget(less);
        row->addWidget(count);
        row->addWidget(more);
        row->addStretch();
        column->addLayout(row);
        m_rows.append({line, less, count, more});
    }
    column->addStretch();
    layout->addWidget(sheetScroll(content, kContentWidth, this), 1);
    layout->addLayout(sheetActions(
        this, QStringLiteral("split-units"), m_model.request().confirmLabel,
        [this] {
            // Asked again here, so that an unfinished split can't be answered even if the button's
            // state is out of date.
            if (m_model.confirmEnabled())
                finish(QVariant::fromValue(m_model.result()));
        },
        &m_confirm));
    // Has to come last: it uses m_confirm, which sheetActions fills in, and the rows gathered
    // above.
    render();
}

// Refreshes every row and the confirm button, not just the line that was tapped.
void SplitUnitsDialog::render() {
    for (const Row& row : std::as_const(m_rows)) {
        row.less->setEnabled(m_model.canLess(row.line));
        row.more->setEnabled(m_model.canMore(row.line));
        row.count->setText(QString::number(m_model.chosen(row.line.id)));
    }
    m_confirm->setEnabled(m_model.confirmEnabled());
}

QCoro::Task<std::optional<UnitsByLine>> showSplitUnits(QPointer<Navigator> navigator,
                                                       SplitUnitsRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new SplitUnitsDialog(std::move(request)));
    // Tested before value<UnitsByLine>(), which would turn a cancel into a default-made answer.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<UnitsByLine>());
}

} // namespace norvan
