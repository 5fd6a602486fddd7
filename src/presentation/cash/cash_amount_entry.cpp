/*
 * Shows a sheet for keying in a cash amount and gives the caller the resulting count, or nothing
 * when it is left without one. The model holds the entry and its rules; buttons and physical keys
 * change it through press, and render then copies its state to the labels. submit ends the sheet
 * only when the model yields a count. A count by denominations goes into the model like typed
 * input and does not end the sheet. The coroutine at the end opens the sheet and unpacks its
 * answer.
 */
#include "presentation/cash/cash_amount_entry.h"

#include "presentation/cash/cash_count_dialog.h"
#include "presentation/cash/cash_keypad.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/touch_key.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 540;

} // namespace

CashAmountEntry::CashAmountEntry(CashAmountRequest request, Breakdown breakdown, QWidget* parent)
    : Sheet(parent), m_model(std::move(request), TerminalAccess::instance().value()),
      m_breakdown(std::move(breakdown)) {
    setObjectName(QStringLiteral("cashAmountEntry"));
    setDismissible(false);
    setFocusPolicy(Qt::StrongFocus);
    // The request was moved into the model, so from here on it is read from there; the parameter
    // no longer holds it.
    const CashAmountRequest& inputs = m_model.request();
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, inputs.title);

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);
    if (!inputs.explanation.isEmpty())
        column->addWidget(sheetText(inputs.explanation, QStringLiteral("cash-amount-explanation"), content));
    column->addWidget(sheetText(inputs.label, QStringLiteral("cash-amount-label"), content));
    m_display = sheetText(QString(), QStringLiteral("cash-amount-value"), content);
    m_display->setWordWrap(false);
    // Rich text lets render colour the hint apart from the currency sign, and it obliges render to
    // escape whatever it inserts.
    m_display->setTextFormat(Qt::RichText);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont large = m_display->font();
    large.setPointSize(24);
    large.setBold(true);
    m_display->setFont(large);
    m_display->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 2px solid palette(highlight); border-radius: 12px; "
                       "padding: 10px 16px; }")
            .arg(primaryContainer(palette()).name()));
    column->addWidget(m_display);
    m_reference = sheetText(QString(), QStringLiteral("cash-amount-reference"), content);
    column->addWidget(m_reference);
    m_error = sheetError(QStringLiteral("cash-amount-error"), content);
    column->addWidget(m_error);
    // Asked once, while building: without a last opening to offer the button is not created and
    // m_lastOpening is left unassigned here.
    const QString last = m_model.lastOpeningLabel();
    if (!last.isEmpty()) {
        m_lastOpening = sheetButton(last, QStringLiteral("cash-amount-last"), content);
        // The buttons refuse the focus so that physical keys keep reaching the sheet after a tap.
        m_lastOpening->setFocusPolicy(Qt::NoFocus);
        connect(m_lastOpening, &QPushButton::clicked, this, [this] {
            m_model.useLastOpening();
            render();
        });
        column->addWidget(m_lastOpening);
    }
    auto* backspace =
        sheetButton(QStringLiteral("Borrar última cifra"), QStringLiteral("cash-key-backspace"), content);
    backspace->setFocusPolicy(Qt::NoFocus);
    connect(backspace, &QPushButton::clicked, this, [this] { press(QStringLiteral("←")); });
    // The erase key (with the count beside it) above the keypad: at 768 px whatever came below the
    // keypad lay under the fold.
    if (inputs.breakdown && m_breakdown) {
        auto* count = sheetButton(QStringLiteral("Contar por monedas y billetes"),
                                  QStringLiteral("cash-amount-breakdown"), content);
        count->setFocusPolicy(Qt::NoFocus);
        // A slot cannot await the task, so its end is taken by two empty handlers. If the count
        // dialog fails with an exception, the entry stays as it was.
        connect(count, &QPushButton::clicked, this,
                [this] { countByDenomination().then([] {}, [](const std::exception&) {}); });
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(count, 1);
        row->addWidget(backspace);
        column->addLayout(row);
    } else {
        column->addWidget(backspace);
    }
    // The keypad and the erase button share press, so the model sees the same key texts from both.
    column->addWidget(cashKeypad(content, QStringLiteral("cash-key-"), QStringLiteral(","), 22,
                                 [this](const QString& key) { press(key); }));
    layout->addWidget(sheetScroll(content, kContentWidth, form), 1);
    layout->addLayout(
        sheetActions(this, QStringLiteral("cash-amount"), inputs.acceptLabel, [this] { submit(); }));
    scopedForm(this, form, TerminalAccess::instance().value());
    // Comes last because it writes to the display, reference and error labels created above.
    render();
}

void CashAmountEntry::press(const QString& key) {
    m_model.key(key);
    render();
}

// Without a count the sheet stays open, and the redraw brings up the error the model may have set.
void CashAmountEntry::submit() {
    if (const std::optional<CashCountInput> count = m_model.submit())
        finish(QVariant::fromValue(*count));
    else
        render();
}

// The sheet can be closed or destroyed while the count dialog is open, so it is held through a
// QPointer and checked again after the wait.
QCoro::Task<void> CashAmountEntry::countByDenomination() {
    const QPointer<CashAmountEntry> self(this);
    const std::optional<DenominationCount> units = co_await m_breakdown();
    // The pointer has to be tested first, since the later checks use members of the sheet. An
    // empty count leaves the entry alone, and so does a sheet already answered or a session no
    // longer valid.
    if (!self || !units || answered() || !m_model.sessionValid())
        co_return;
    // Back here with the count: the accept (for a Z, "Cerrar Z") still has to be pressed.
    m_model.useCount(*units);
    render();
}

// Redraws from the model alone and can be repeated freely. The model's text is escaped because the
// label reads it as markup.
void CashAmountEntry::render() {
    // The hint is drawn as a placeholder, in the muted ink and beside the currency it asks for.
    if (m_model.placeholderShown())
        m_display->setText(
            QStringLiteral("<span style=\"color: %1; font-weight: normal;\">%2</span> €")
                .arg(palette().color(QPalette::PlaceholderText).name(), m_model.display().toHtmlEscaped()));
    else
        m_display->setText(m_model.display().toHtmlEscaped());
    const QString reference = m_model.referenceLine();
    m_reference->setText(reference);
    // An empty line is hidden, not just blank, so it takes no room in the column; the error below
    // is treated alike.
    m_reference->setVisible(!reference.isEmpty());
    m_error->setText(m_model.error());
    m_error->setVisible(!m_model.error().isEmpty());
}

// Gives the physical keyboard the same actions as the buttons: Enter submits, and erasing sends
// the same "←" as the erase button. Escape dismisses the sheet, and a key the helper does not use
// goes on to the base class.
void CashAmountEntry::keyPressEvent(QKeyEvent* event) {
    const KeypadKeys keys{.enter = [this] { submit(); },
                          .press = [this](const QString& key) { press(key); },
                          .eraseKey = QStringLiteral("←"),
                          .comma = true,
                          .escape = [this] { dismiss(); }};
    if (!keypadKeyPress(event, keys))
        Sheet::keyPressEvent(event);
}

// The parameters are taken by value because the coroutine outlives the caller's expression while
// it waits for the sheet.
QCoro::Task<std::optional<CashCountInput>> showCashAmountEntry(QPointer<Navigator> navigator,
                                                               CashAmountRequest request) {
    if (!navigator)
        co_return std::nullopt;
    // Copies the title and the reference before the request is moved into the sheet below; later
    // they could no longer be read from it.
    CashCountRequest count{request.breakdownTitle, request.reference};
    // Captures by value, since the sheet keeps the function and may call it more than once.
    auto breakdown = [navigator, count]() { return showCashCountDialog(navigator, count); };
    const QVariant answer =
        co_await navigator->showSheet(new CashAmountEntry(std::move(request), std::move(breakdown)));
    // An invalid answer means the sheet ended without a count.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<CashCountInput>());
}

} // namespace norvan
