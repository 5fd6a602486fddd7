/*
 * Builds the sheet on which a tariff's price rule is set. Input goes one way: chips, picker,
 * amount field and check box write to the TariffRuleModel, which emits changed(), and redraw()
 * then brings the widgets in line with it. The base and amount inputs are rebuilt just when the
 * kind changes or a chip is clicked, while the result under them is rebuilt at each redraw. A
 * tariff that others are calculated from gets a refusal text in place of the inputs, and its save
 * button stays disabled.
 */
#include "presentation/catalogue/tariff_rule_dialog.h"

#include "data/store/pos_store.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kWidth = 640;

// Changes just the weight and size of a sheetText label. The scale multiplies the point size, so
// 1.2 turns 10 pt into 12 pt.
QLabel* bold(const QString& text, const QString& id, QWidget* parent, qreal scale = 1.0) {
    QLabel* label = sheetText(text, id, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

// Gives the last part of a chip's object name, such as "tariff-rule-euros", not a text for the
// user. The switch has no default, so a compiler that checks enum switches can point out a kind
// added later.
QString kindName(TariffRuleModel::Kind kind) {
    switch (kind) {
    case TariffRuleModel::Kind::none:
        return QStringLiteral("none");
    case TariffRuleModel::Kind::euros:
        return QStringLiteral("euros");
    case TariffRuleModel::Kind::percent:
        return QStringLiteral("percent");
    }
    return QString();
}

} // namespace

// The model runs its first preview inside its own constructor, before its signal is connected, so
// the sheet has to draw that result itself with the redraw() at the end.
TariffRuleDialog::TariffRuleDialog(PosStore& store, Prompts& prompts, Json tariff, QList<Json> tariffs,
                                   TimerSource& timers, QWidget* parent)
    : Sheet(parent), m_store(store), m_prompts(prompts),
      m_model(new TariffRuleModel(store, std::move(tariff), std::move(tariffs), timers, {}, this)) {
    setObjectName(QStringLiteral("tariffRuleDialog"));
    setDismissible(false);
    QVBoxLayout* layout = dialogLayout(this, m_model->title());
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 12);
    column->addWidget(sheetText(
        QStringLiteral(
            "La tarifa puede calcularse desde otra: por ejemplo, Terraza = Barra + 0,20 €. Si cambias "
            "un precio de la base o creas un artículo, esta tarifa se ajusta sola. Lo ya servido y los "
            "tickets no cambian."),
        QString(), content));
    // In this branch m_chips stays empty and both columns stay null, which is why redraw() asks
    // isBase() before it touches them.
    if (m_model->isBase()) {
        QLabel* refusal = sheetError(QStringLiteral("tariff-rule-base-of-other"), content);
        refusal->setText(m_model->baseSentence());
        refusal->show();
        column->addWidget(refusal);
    } else {
        auto* chips = new QWidget(content);
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        const QList<std::pair<TariffRuleModel::Kind, QString>> kinds{
            {TariffRuleModel::Kind::none, QStringLiteral("Precios propios")},
            {TariffRuleModel::Kind::euros, QStringLiteral("Sumar euros")},
            {TariffRuleModel::Kind::percent, QStringLiteral("Sumar porcentaje")}};
        for (const auto& [kind, label] : kinds) {
            QPushButton* chip = sheetChip(label, QStringLiteral("tariff-rule-") + kindName(kind), chips);
            // The click handler outlives the local list of kinds, so it holds its kind by value.
            const TariffRuleModel::Kind chosen = kind;
            connect(chip, &QPushButton::clicked, this, [this, chosen] {
                m_builtKind.reset(); // the amount may be set again, even for the same kind
                m_model->chooseKind(chosen);
            });
            m_chips.insert(kind, chip);
            row->addWidget(chip);
        }
        // The three share the row: none is cut while there is room.
        column->addWidget(chips);
        // Inputs and result each get a holder with a column of their own. rebuild() appends the
        // new part at the end, which is the old place only while the column holds nothing else.
        auto* kindHolder = new QWidget(content);
        m_kindColumn = new QVBoxLayout(kindHolder);
        m_kindColumn->setContentsMargins(0, 0, 0, 0);
        column->addWidget(kindHolder);
        column->addSpacing(8);
        auto* resultHolder = new QWidget(content);
        m_resultColumn = new QVBoxLayout(resultHolder);
        m_resultColumn->setContentsMargins(0, 0, 0, 0);
        column->addWidget(resultHolder);
        // Noted before the first redraw(), which would otherwise take the kind for a changed one
        // and build the inputs a second time.
        m_builtKind = m_model->kind();
        rebuild(m_kindPart, m_kindColumn, kindPart());
    }
    column->addStretch();
    layout->addWidget(sheetScroll(content, kWidth, this), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("tariff-rule-cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    actions->addWidget(m_cancel);
    m_save = filledSheetButton(QStringLiteral("Guardar regla"), QStringLiteral("tariff-rule-save"), this);
    m_save->setMinimumWidth(140);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QPointer<TariffRuleDialog> self(this);
        // The lambda captures nothing on purpose: parameters are kept in the coroutine frame,
        // while captures would die with the lambda object when the click handler returns. The
        // QPointer tells whether the dialog still exists once the save has ended.
        auto flow = [](QPointer<TariffRuleDialog> dialog, QCoro::Task<bool> saving) -> QCoro::Task<void> {
            const bool saved = co_await std::move(saving);
            // After a failed save the sheet stays open, and the model's error shows in the result
            // part.
            if (dialog && saved)
                dialog->finish(true);
        };
        startMainFlow(flow(self, m_model->save()), m_store.databasePath());
    });
    actions->addWidget(m_save);
    layout->addLayout(actions);

    // Connected last because redraw() uses m_cancel and m_save, which have no value until the
    // buttons above are made.
    connect(m_model, &TariffRuleModel::changed, this, &TariffRuleDialog::redraw);
    redraw();
}

// Swaps the widget that part refers to for a new one and updates the member through the reference.
// The new part is already built when this runs, so it must not rely on the old one being gone.
void TariffRuleDialog::rebuild(QWidget*& part, QVBoxLayout* column, QWidget* made) {
    if (part) {
        column->removeWidget(part);
        // A redraw can start from a click on a widget inside the old part, as with the keep
        // buttons. Deleting it here would destroy the sender during its own signal, so it is
        // hidden now and deleted from the event loop.
        part->hide();
        part->deleteLater();
    }
    part = made;
    column->addWidget(part);
    fitContent(part);
}

// Builds the inputs from the model's present values. Later changes flow from the widgets to the
// model only, so a value the model changes by itself shows up after the next rebuild. Own prices
// need no input and give an empty part.
QWidget* TariffRuleDialog::kindPart() {
    auto* part = new QWidget(m_kindColumn->parentWidget());
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const TariffRuleModel::Kind kind = m_model->kind();
    if (kind == TariffRuleModel::Kind::none)
        return part;
    const bool euros = kind == TariffRuleModel::Kind::euros;
    auto* inputs = new QWidget(part);
    auto* row = new QHBoxLayout(inputs);
    row->setContentsMargins(0, 0, 0, 0);
    auto* baseColumn = new QVBoxLayout;
    baseColumn->addWidget(sheetText(QStringLiteral("A partir de"), QString(), inputs));
    auto* base = new ChoicePicker(m_prompts, QStringLiteral("tariff-rule-base"),
                                  QStringLiteral("A partir de"), inputs);
    for (const auto& [id, name] : m_model->bases())
        base->addItem(name, id);
    // Index -1 leaves the picker without a choice, both when the model has no base and when the
    // stored base is not among those offered.
    base->setCurrentIndex(m_model->base() ? base->findData(*m_model->base()) : -1);
    connect(base, &ChoicePicker::activated, this,
            [this, base](int index) { m_model->chooseBase(base->itemData(index).toString()); });
    baseColumn->addWidget(base);
    row->addLayout(baseColumn, 1);
    auto* amountColumn = new QVBoxLayout;
    amountColumn->addWidget(sheetText(euros ? QStringLiteral("Sumar (€, en negativo resta)")
                                            : QStringLiteral("Sumar (%, en negativo resta)"),
                                      QString(), inputs));
    auto* amountRow = new QHBoxLayout;
    auto* amount = new QLineEdit(m_model->amount(), inputs);
    amount->setObjectName(QStringLiteral("tariff-rule-amount"));
    amount->setMinimumHeight(52);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for typing but not for setText(), so filling the field from code does not
    // reach the model by this route.
    connect(amount, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setAmount(text); });
    amountRow->addWidget(amount, 1);
    amountRow->addWidget(new QLabel(euros ? QStringLiteral("€") : QStringLiteral("%"), inputs));
    amountColumn->addLayout(amountRow);
    row->addLayout(amountColumn, 1);
    column->addWidget(inputs);

    auto* quick = new QWidget(part);
    auto* flow = new FlowLayout(quick, 8);
    const QStringList values =
        euros ? QStringList{QStringLiteral("0,10"), QStringLiteral("0,20"), QStringLiteral("0,30"),
                            QStringLiteral("0,50"), QStringLiteral("1,00")}
              : QStringList{QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                            QStringLiteral("20")};
    // A quick value replaces the amount in spite of the plus sign on its button: after "0,50", a
    // press on "+0,20 €" leaves "0,20", not "0,70".
    for (const QString& value : values) {
        QPushButton* button =
            sheetButton(QStringLiteral("+") + value + (euros ? QStringLiteral(" €") : QStringLiteral(" %")),
                        QStringLiteral("tariff-rule-quick-") + value, quick);
        button->setMinimumSize(72, 48);
        connect(button, &QPushButton::clicked, this, [this, amount, value] {
            // setText() does not emit textEdited, so the model has to be told separately. The
            // field and the buttons belong to the same part, so the captured pointer lives as long
            // as the button.
            amount->setText(value);
            m_model->setAmount(value);
        });
        flow->addWidget(button);
    }
    column->addWidget(quick);
    auto* formats =
        new QCheckBox(QStringLiteral("Aplicar también a las variantes (caña, doble, jarra…)"), part);
    formats->setObjectName(QStringLiteral("tariff-rule-formats"));
    formats->setMinimumHeight(48);
    // Set before the connection is made; otherwise showing a stored value would count as an edit
    // and start a new preview.
    formats->setChecked(m_model->formats());
    connect(formats, &QCheckBox::toggled, this, [this](bool on) { m_model->setFormats(on); });
    column->addWidget(formats);
    return part;
}

// Shows the summary of the rule and, below it, one of three things: the error, a progress bar, or
// the preview with its counts. The summary comes from the present inputs, while the counts can
// still be those of the last preview during the delay after an edit.
QWidget* TariffRuleDialog::resultPart() {
    auto* part = new QWidget(m_resultColumn->parentWidget());
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (const QString summary = m_model->summary(); !summary.isEmpty())
        column->addWidget(bold(summary, QStringLiteral("tariff-rule-summary"), part, 1.2));
    column->addSpacing(8);
    // Tested before the preview because a failed save sets an error and leaves the earlier preview
    // in place; the message has to win over the old counts.
    if (const std::optional<QString>& error = m_model->error()) {
        QLabel* label = sheetError(QStringLiteral("tariff-rule-error"), part);
        label->setText(*error);
        label->show();
        column->addWidget(label);
        return part;
    }
    if (!m_model->preview()) {
        auto* progress = new QProgressBar(part);
        // A range from 0 to 0 makes Qt show a busy bar without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(6);
        column->addWidget(progress);
        return part;
    }
    auto* preview = new QWidget(part);
    preview->setObjectName(QStringLiteral("tariff-rule-preview"));
    auto* lines = new QVBoxLayout(preview);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addWidget(bold(m_model->headline(), QString(), preview));
    for (const QString& sample : m_model->sampleLines())
        lines->addWidget(sheetText(sample, QString(), preview));
    if (const QString owned = m_model->ownedLine(); !owned.isEmpty())
        lines->addWidget(sheetText(owned, QString(), preview));
    if (const QString removal = m_model->removalLine(); !removal.isEmpty())
        lines->addWidget(sheetText(removal, QString(), preview));
    // The choice appears only when the preview counts prices that could be kept. With 3 of them
    // the buttons read "(3 cambian)" and "esos 3".
    if (const qint64 offered = m_model->keepOffered(); offered > 0) {
        const QString n = QString::number(offered);
        auto* all = new QRadioButton(
            QStringLiteral("Aplicar la regla a todos (") + n + QStringLiteral(" cambian)"), preview);
        all->setObjectName(QStringLiteral("tariff-rule-apply-all"));
        all->setMinimumHeight(48);
        // The two buttons share a parent, so Qt lets just one be checked. Both states are read
        // from the model, since each click rebuilds this part and the old buttons are lost.
        all->setChecked(!m_model->keep());
        auto* keep = new QRadioButton(QStringLiteral("Conservar el precio actual de esos ") + n +
                                          QStringLiteral(" como precio propio"),
                                      preview);
        keep->setObjectName(QStringLiteral("tariff-rule-keep"));
        keep->setMinimumHeight(48);
        keep->setChecked(m_model->keep());
        // clicked rather than toggled: toggled would also fire for the button that loses its mark,
        // and for setChecked().
        connect(all, &QRadioButton::clicked, this, [this] { m_model->setKeep(false); });
        connect(keep, &QRadioButton::clicked, this, [this] { m_model->setKeep(true); });
        lines->addWidget(all);
        lines->addWidget(keep);
        lines->addWidget(
            sheetText(QStringLiteral("Solo seguirán la regla los artículos nuevos y los que ya coinciden."),
                      QString(), preview));
    }
    column->addWidget(preview);
    return part;
}

// Runs on each model change, so on each key typed into the amount as well. Whatever it rebuilds
// loses focus and cursor.
void TariffRuleDialog::redraw() {
    if (!m_model->isBase()) {
        for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
            setChipChosen(it.value(), it.key() == m_model->kind());
        // Leaving the inputs alone while the kind stays the same lets the user go on typing. An
        // empty m_builtKind differs from any kind and so forces the rebuild after a click on a
        // chip.
        if (m_builtKind != m_model->kind()) {
            m_builtKind = m_model->kind();
            rebuild(m_kindPart, m_kindColumn, kindPart());
        }
        rebuild(m_resultPart, m_resultColumn, resultPart());
        for (QPushButton* chip : std::as_const(m_chips))
            chip->setEnabled(!m_model->saving());
    }
    m_cancel->setEnabled(!m_model->saving());
    // canSave() is also false while saving, so a second click cannot start another save.
    m_save->setEnabled(m_model->canSave());
    m_save->setText(m_model->saving() ? QStringLiteral("Guardando…") : QStringLiteral("Guardar regla"));
}

QCoro::Task<void> showTariffRule(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                 Json tariff, QList<Json> tariffs) {
    // The navigator may be gone by the time this runs; then no dialog is created.
    if (!navigator)
        co_return;
    co_await navigator->showSheet(
        new TariffRuleDialog(store, prompts, std::move(tariff), std::move(tariffs)));
}

} // namespace norvan
