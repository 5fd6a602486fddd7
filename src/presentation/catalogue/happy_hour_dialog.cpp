/*
 * Presents one band as a form over a `HappyHourModel` and answers with the band's text once the
 * model accepts it. Typed hours go straight into the model and refresh only the overlap note,
 * while changes of days, prices or refusals return through the model's `changed` signal and redraw
 * the rest. The target buttons are built anew on each redraw, because their look depends on the
 * choice. `showHappyHour` opens the sheet and reads its answer back into JSON.
 */
#include "presentation/catalogue/happy_hour_dialog.h"

#include "domain/json_fields.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kBandWidth = 620;

// The key becomes the object name. The model names a refused field by the same key, which is how
// the save action finds the widget to reveal, so the two must stay equal.
QLineEdit* bandTimeField(const QString& label, const QString& key, const QString& text, QWidget* parent,
                         QVBoxLayout* column) {
    auto* caption = new QLabel(label, parent);
    column->addWidget(caption);
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(key);
    edit->setMinimumHeight(52);
    edit->setInputMethodHints(Qt::ImhPreferNumbers);
    column->addWidget(edit);
    return edit;
}

} // namespace

// The model is a child of the sheet and dies with it, so the handlers below can use it freely.
HappyHourDialog::HappyHourDialog(Prompts& prompts, HappyHourRequest request, QWidget* parent)
    : Sheet(parent), m_model(new HappyHourModel(prompts, std::move(request), this)) {
    setObjectName(QStringLiteral("happyHourDialog"));
    setDismissible(false);
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("Franja horaria"));
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    // A holder of its own keeps the target buttons at the top of the column when `redraw` replaces
    // them.
    auto* part = new QWidget(content);
    m_partColumn = new QVBoxLayout(part);
    m_partColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(part);
    QLineEdit* start = bandTimeField(QStringLiteral("Desde HH:mm"), QStringLiteral("band-start"),
                                     m_model->start, content, column);
    // Plain fields of the model announce nothing, so the overlap note is refreshed by hand on each
    // keystroke.
    connect(start, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->start = text;
        showOverlaps();
    });
    QLineEdit* end = bandTimeField(QStringLiteral("Hasta HH:mm"), QStringLiteral("band-end"), m_model->end,
                                   content, column);
    connect(end, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->end = text;
        showOverlaps();
    });
    auto* days = new QWidget(content);
    days->setObjectName(QStringLiteral("band-days"));
    // Narrower than the theme's padding: seven chips at its width overran the sheet and cut "D".
    days->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; }"));
    auto* dayRow = new QHBoxLayout(days);
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->setSpacing(8);
    for (int day = 1; day <= 7; ++day) {
        QPushButton* chip = sheetChip(HappyHourModel::dayLetter(day),
                                      QStringLiteral("band-day-") + QString::number(day), days);
        chip->setCheckable(true);
        // The model decides whether the day is on, not the button's own checked state; `changed`
        // then brings the chip into line.
        connect(chip, &QPushButton::clicked, this,
                [this, day] { m_model->setDay(day, !m_model->days().contains(day)); });
        connect(m_model, &HappyHourModel::changed, chip,
                [this, chip, day] { setChipChosen(chip, m_model->days().contains(day)); });
        // No signal has come yet, so the first look is set here.
        setChipChosen(chip, m_model->days().contains(day));
        dayRow->addWidget(chip);
    }
    dayRow->addStretch();
    column->addWidget(days);
    QPushButton* prices = sheetButton(QStringLiteral("Configurar precios de la franja"),
                                      QStringLiteral("band-prices"), content);
    // Editing the prices waits for another dialog; its result arrives later through `changed`.
    connect(prices, &QPushButton::clicked, this, [this] { startMainFlow(m_model->editPrices(), QString()); });
    column->addWidget(prices, 0, Qt::AlignLeft);
    m_prices = sheetText(m_model->pricesText(), QStringLiteral("band-prices-text"), content);
    column->addWidget(m_prices);
    m_overlaps = sheetText(QString(), QStringLiteral("band-overlaps"), content);
    column->addWidget(m_overlaps);
    m_error = sheetRefusal(QStringLiteral("band-error"), content);
    column->addWidget(m_error);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kBandWidth, this), 1);
    layout->addLayout(sheetActions(this, QStringLiteral("band"), QStringLiteral("Guardar franja"), [this] {
        // A refused save has already emitted `changed`, so `redraw` has put the sentence into the
        // label before it is revealed below.
        if (const std::optional<Json> band = m_model->save()) {
            finish(compactJson(*band));
            return;
        }
        const QString& field = m_model->errorField();
        revealRefusal(m_error, field.isEmpty() ? nullptr : findChild<QWidget*>(field));
    }));
    // Kept last: `redraw` uses the labels and the column created above.
    connect(m_model, &HappyHourModel::changed, this, &HappyHourDialog::redraw);
    redraw();
}

void HappyHourDialog::redraw() {
    if (m_part) {
        m_partColumn->removeWidget(m_part);
        m_part->hide();
        // A click on a target button leads here while that button is still handling it, so the old
        // part cannot be deleted on the spot. Hiding it keeps it from showing beside its
        // replacement.
        m_part->deleteLater();
    }
    m_part = chipsPart();
    m_partColumn->addWidget(m_part);
    m_prices->setText(m_model->pricesText());
    showOverlaps();
    const std::optional<QString>& error = m_model->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    fitContent(m_part);
}

void HappyHourDialog::showOverlaps() {
    const QString text = m_model->overlaps().join(QLatin1Char('\n'));
    // Spares a new fit when nothing changed. `isHidden` is asked rather than `isVisible`, which is
    // also false for a label whose sheet has not been shown yet.
    if (text == m_overlaps->text() && m_overlaps->isHidden() == text.isEmpty())
        return;
    m_overlaps->setText(text);
    m_overlaps->setVisible(!text.isEmpty());
    fitContent(m_overlaps);
}

QWidget* HappyHourDialog::chipsPart() {
    auto* part = new QWidget(m_partColumn->parentWidget());
    auto* flow = new FlowLayout(part, 8);
    const auto target = [&](const QString& title, const QString& key, const std::optional<QString>& id) {
        // Buttons rather than chips: a chip cuts a format's name to its first width.
        const bool chosen = m_model->formatId == id;
        QPushButton* chip = chosen ? filledSheetButton(title, key, part) : sheetButton(title, key, part);
        chip->setMinimumHeight(56);
        // The id is copied because the click comes long after this call. `formatId` emits nothing,
        // so the redraw is called directly.
        connect(chip, &QPushButton::clicked, this, [this, id] {
            m_model->formatId = id;
            redraw();
        });
        flow->addWidget(chip);
    };
    target(QStringLiteral("Artículo base"), QStringLiteral("band-target-base"), std::nullopt);
    for (const Json& format : m_model->request().formats) {
        const QString id = jsonTextForm(format.value("id", Json()));
        target(jsonTextForm(format.value("name", Json())), QStringLiteral("band-target-") + id, id);
    }
    return part;
}

// `prompts` is held by reference for as long as the sheet is open and must outlive it.
QCoro::Task<std::optional<Json>> showHappyHour(QPointer<Navigator> navigator, Prompts& prompts,
                                               HappyHourRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new HappyHourDialog(prompts, std::move(request)));
    // A sheet closed without an answer gives an invalid variant, which becomes a null value and
    // ends as no band, as does text that is not an object.
    const Json band = answer.isValid() ? parseJson(answer.toString()) : Json();
    if (!band.is_object())
        co_return std::nullopt;
    co_return std::optional<Json>(band);
}

} // namespace norvan
