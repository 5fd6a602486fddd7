/*
 * Builds the article form once and then keeps it in step with its ProductFormModel. Typing and
 * taps go to the model's setters, and the model's changed signal leads back to redraw(), which
 * reads the state again and updates texts, visibility and errors. Actions that may wait, such as
 * picking a photo, choosing a family, editing a variant, leaving or saving, are coroutines passed
 * to run(). The variant cards are the one part that is rebuilt, and just when their content
 * differs from what was last drawn. The constructor has to create the widgets before its first
 * redraw(), which uses them unchecked except for the two browsing buttons.
 */
#include "presentation/catalogue/product_dialog.h"

#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include "domain/json_fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kProductFormWidth = 720;
// Shared by the drawn tile, the label that shows it and the width limit of the photo error, so the
// column stays as wide as the photo.
constexpr int kProductPhotoSide = 140;

QLabel* productCaption(const QString& text, QWidget* parent, const QString& id = {}) {
    auto* label = new QLabel(text, parent);
    // Captions carry names typed by the user. As plain text, a name such as "<b>Ron" is shown as
    // typed instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The object name is set just for captions that are given an id; the others stay unnamed.
    if (!id.isEmpty())
        label->setObjectName(id);
    return label;
}

// The photo filling the rounded box, or an add-a-photo sign.
QPixmap productPhotoTile(const std::optional<QByteArray>& bytes, const QPalette& palette) {
    QPixmap tile(kProductPhotoSide, kProductPhotoSide);
    // A new pixmap has undefined content. Clearing it first leaves the corners outside the rounded
    // clip transparent.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kProductPhotoSide, kProductPhotoSide), 16, 16);
    painter.setClipPath(clip);
    QImage image;
    // Bytes that cannot be decoded as an image fall through to the sign below, the same as having
    // no photo.
    if (bytes && image.loadFromData(*bytes)) {
        // Scaled until the shorter side fills the box, then cropped around the centre. A 400 × 200
        // photo becomes 280 × 140, and the part drawn starts at x = (280 - 140) / 2 = 70 and y =
        // 0.
        image = image.scaled(kProductPhotoSide, kProductPhotoSide, Qt::KeepAspectRatioByExpanding,
                             Qt::SmoothTransformation);
        painter.drawImage(QPoint(0, 0), image,
                          QRect((image.width() - kProductPhotoSide) / 2,
                                (image.height() - kProductPhotoSide) / 2, kProductPhotoSide,
                                kProductPhotoSide));
        return tile;
    }
    painter.fillRect(tile.rect(), palette.color(QPalette::AlternateBase));
    painter.setPen(QPen(palette.color(QPalette::PlaceholderText), 3, Qt::SolidLine, Qt::RoundCap));
    // The centre is (70, 70). The camera body spans 44 to 88 across and 52 to 88 down, the lens
    // sits in its middle at (66, 70), and the plus is centred at (96, 56) with arms of 8, to the
    // upper right of the body.
    const QPointF c(kProductPhotoSide / 2.0, kProductPhotoSide / 2.0);
    painter.drawRoundedRect(QRectF(c.x() - 26, c.y() - 18, 44, 36), 6, 6);
    painter.drawEllipse(c + QPointF(-4, 0), 9, 9);
    painter.drawLine(c + QPointF(26, -22), c + QPointF(26, -6));
    painter.drawLine(c + QPointF(18, -14), c + QPointF(34, -14));
    return tile;
}

} // namespace

// Lays out, from top to bottom, the title, the browsing row if there is one, the save error, the
// scrolling content and the action buttons. What sits outside the content stays in view while the
// form scrolls.
ProductDialog::ProductDialog(ProductFormModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("productDialog"));
    // The dialog becomes the model's parent, so the model is destroyed with it and the callbacks
    // below can use m_model as long as the dialog exists.
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(sheetTitle(m_model->title(), this));

    // Outside browsing neither button is created, which is why redraw() tests both for null.
    if (m_model->browsing()) {
        auto* nav = new QHBoxLayout;
        m_previous = sheetButton(QStringLiteral("‹"), QStringLiteral("product-previous"), this);
        m_previous->setToolTip(QStringLiteral("Artículo anterior"));
        // The index counts from 0 and the caption from 1. Of 5 articles, index 0 reads "Artículo 1
        // de 5" with this button disabled, and index 4 reads "Artículo 5 de 5" with the next one
        // disabled.
        m_previous->setEnabled(m_model->index() >= 1);
        // Moving to a neighbour goes through leave(), as Cancelar does, but with a step of -1 or
        // 1; Cancelar passes none.
        connect(m_previous, &QPushButton::clicked, this, [this] { run(m_model->leave(-1)); });
        m_next = sheetButton(QStringLiteral("›"), QStringLiteral("product-next"), this);
        m_next->setToolTip(QStringLiteral("Artículo siguiente"));
        m_next->setEnabled(m_model->index() < m_model->count() - 1);
        connect(m_next, &QPushButton::clicked, this, [this] { run(m_model->leave(1)); });
        auto* position = productCaption(QStringLiteral("Artículo ") + QString::number(m_model->index() + 1) +
                                            QStringLiteral(" de ") + QString::number(m_model->count()),
                                        this, QStringLiteral("product-position"));
        position->setAlignment(Qt::AlignCenter);
        nav->addWidget(m_previous);
        nav->addWidget(position, 1);
        nav->addWidget(m_next);
        layout->addLayout(nav);
    }
    m_saveError = sheetError(QStringLiteral("product-save-error"), this);
    layout->addWidget(m_saveError);

    // Holds the editable fields, so that redraw() can disable them together during a save while
    // the title and the action buttons keep their look.
    m_content = new QWidget;
    QVBoxLayout* column = contentColumn(m_content, 14);
    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(photoColumn(m_content), 0, Qt::AlignTop);
    top->addWidget(fieldsColumn(m_content), 1);
    column->addLayout(top);

    m_askPrice = new QCheckBox(QStringLiteral("Pide precio al vender"), m_content);
    m_askPrice->setObjectName(QStringLiteral("product-ask-price"));
    m_askPrice->setMinimumHeight(48);
    connect(m_askPrice, &QCheckBox::toggled, this, [this](bool on) { m_model->setAskPrice(on); });
    column->addWidget(m_askPrice);
    m_askPriceSubtitle = productCaption(QString(), m_content, QStringLiteral("product-ask-price-subtitle"));
    column->addWidget(m_askPriceSubtitle);

    m_prices = new QWidget(m_content);
    auto* priceRow = new QHBoxLayout(m_prices);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(12);
    // One control per base tariff, stored under its name. redraw() walks the same list, so each
    // lookup there finds a control built here.
    for (const QString& tariff : ProductFormModel::baseTariffs) {
        auto* box = new QWidget(m_prices);
        m_priceControls.insert(tariff, priceControl(tariff, box));
        priceRow->addWidget(box, 1, Qt::AlignTop);
    }
    column->addWidget(m_prices);
    // The text is set here once; redraw() changes just whether it is visible.
    m_bands = productCaption(m_model->bandLines().join(QLatin1Char('\n')), m_content,
                             QStringLiteral("product-bands"));
    column->addWidget(m_bands);

    m_variants = new QWidget(m_content);
    auto* variants = new QVBoxLayout(m_variants);
    variants->setContentsMargins(0, 0, 0, 0);
    auto* heading = productCaption(QStringLiteral("Variantes"), m_variants);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    variants->addWidget(heading);
    variants->addWidget(productCaption(
        QStringLiteral("Si se sirve de varias formas (Ginebra: chupito, copa, combinado), añádelas aquí. Al "
                       "venderlo, el TPV pregunta cuál con botones grandes, cada una con su precio."),
        m_variants));
    // The cards have a container of their own, so redrawVariants() can empty its layout without
    // touching the heading and the explanation above.
    auto* cards = new QWidget(m_variants);
    m_variantColumn = new QVBoxLayout(cards);
    m_variantColumn->setContentsMargins(0, 0, 0, 0);
    variants->addWidget(cards);
    column->addWidget(m_variants);

    column->addWidget(productCaption(
        QStringLiteral("Revisa el IVA aplicable a cada artículo con tu gestor. No todo lo vendido en un bar "
                       "utiliza necesariamente el mismo tipo."),
        m_content));
    column->addStretch();
    // The scroll area takes the spare height, which keeps the buttons below at the bottom.
    layout->addWidget(sheetScroll(m_content, kProductFormWidth, this), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("product-cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { run(m_model->leave()); });
    actions->addWidget(m_cancel);
    m_save = filledSheetButton(QStringLiteral("Guardar artículo"), QStringLiteral("product-save"), this);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QPointer<ProductFormModel> model(m_model);
        // The model is passed as a parameter and not captured: parameters are copied into the
        // coroutine's frame, whereas captures would be lost with this temporary lambda at the
        // first suspension.
        run([](QPointer<ProductFormModel> form) -> QCoro::Task<void> {
            const bool saved = co_await form->save();
            // The model can be gone after the wait, so the pointer is tested again. A refused save
            // leaves the form open with its errors.
            if (saved && form)
                form->close();
        }(model));
    });
    actions->addWidget(m_save);
    layout->addLayout(actions);

    // Connected once the widgets exist. The first redraw() then fills what was created empty, such
    // as the photo button, the family and the price labels.
    connect(m_model, &ProductFormModel::changed, this, &ProductDialog::redraw);
    redraw();
}

// The preview, the pick button's text and the visibility of the remove button are left to
// redraw(), since they depend on whether there is a photo.
QWidget* ProductDialog::photoColumn(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_photo = new QLabel(box);
    m_photo->setObjectName(QStringLiteral("product-photo-preview"));
    m_photo->setFixedSize(kProductPhotoSide, kProductPhotoSide);
    column->addWidget(m_photo);
    m_pickPhoto = sheetButton(QString(), QStringLiteral("product-photo-pick"), box);
    connect(m_pickPhoto, &QPushButton::clicked, this, [this] { run(m_model->pickPhoto()); });
    column->addWidget(m_pickPhoto);
    m_removePhoto = sheetButton(QStringLiteral("Quitar foto"), QStringLiteral("product-photo-remove"), box);
    connect(m_removePhoto, &QPushButton::clicked, this, [this] { m_model->removePhoto(); });
    column->addWidget(m_removePhoto);
    m_photoError = sheetError(QStringLiteral("product-photo-error"), box);
    m_photoError->setMaximumWidth(kProductPhotoSide);
    column->addWidget(m_photoError);
    return box;
}

QWidget* ProductDialog::fieldsColumn(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(productCaption(QStringLiteral("Nombre del artículo"), box));
    // The text is given before textChanged is connected, so filling the field does not count as an
    // edit. redraw() does not write the name back, so the cursor stays put while typing.
    m_name = new QLineEdit(m_model->name, box);
    m_name->setObjectName(QStringLiteral("product-name"));
    m_name->setMinimumHeight(52);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setName(text); });
    column->addWidget(m_name);
    m_nameError = sheetError(QStringLiteral("product-name-error"), box);
    column->addWidget(m_nameError);

    column->addWidget(productCaption(QStringLiteral("Familia"), box));
    m_family = pickerButton(QStringLiteral("product-family"), box);
    connect(m_family, &QPushButton::clicked, this, [this] { run(m_model->chooseFamily()); });
    column->addWidget(m_family);
    m_familyError = sheetError(QStringLiteral("product-family-error"), box);
    column->addWidget(m_familyError);

    column->addWidget(productCaption(QStringLiteral("Tipo de IVA"), box));
    m_vat = new QWidget(box);
    auto* rates = new FlowLayout(m_vat, 8);
    // Each chip is named after its rate, for example "product-vat-10" for 10. redraw() finds it
    // again by that name to mark the chosen one, so both places must build the name alike.
    for (const qint64 rate : m_model->vatChoices()) {
        QPushButton* chip = wholeChip(QStringLiteral("IVA ") + QString::number(rate) + QLatin1Char('%'),
                                      QStringLiteral("product-vat-") + QString::number(rate), m_vat);
        connect(chip, &QPushButton::clicked, this, [this, rate] { m_model->chooseVat(rate); });
        rates->addWidget(chip);
    }
    column->addWidget(m_vat);
    return box;
}

// Creates the widgets for the three price modes at once, stacked in one column; redraw() shows
// those of the current mode. Switching modes thus needs no rebuilding, and the field stays the
// same widget.
ProductDialog::PriceControl ProductDialog::priceControl(const QString& tariff, QWidget* parent) {
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    PriceControl control{};
    control.label = productCaption(QString(), parent);
    column->addWidget(control.label);
    control.field = new QLineEdit(m_model->prices.value(tariff), parent);
    control.field->setObjectName(QStringLiteral("product-price-") + tariff);
    control.field->setMinimumHeight(52);
    // The tariff is captured by value, since the reference passed in may not outlive this call.
    connect(control.field, &QLineEdit::textChanged, this,
            [this, tariff](const QString& text) { m_model->setPrice(tariff, text); });
    column->addWidget(control.field);
    control.ruled = productCaption(QString(), parent, QStringLiteral("product-ruled-") + tariff);
    QFont large = control.ruled->font();
    // Relative to the caption's own font, so a 10 point caption gives a 14 point price.
    large.setPointSizeF(large.pointSizeF() * 1.4);
    large.setBold(true);
    control.ruled->setFont(large);
    column->addWidget(control.ruled);
    control.rule = productCaption(QString(), parent);
    column->addWidget(control.rule);
    control.own =
        sheetButton(QStringLiteral("Precio propio"), QStringLiteral("product-own-") + tariff, parent);
    connect(control.own, &QPushButton::clicked, this, [this, tariff] { m_model->makeOwn(tariff); });
    column->addWidget(control.own);
    control.useRule =
        sheetButton(QStringLiteral("Usar la regla"), QStringLiteral("product-rule-") + tariff, parent);
    connect(control.useRule, &QPushButton::clicked, this, [this, tariff] { m_model->useRule(tariff); });
    column->addWidget(control.useRule);
    control.error = sheetError(QStringLiteral("product-price-error-") + tariff, parent);
    column->addWidget(control.error);
    return control;
}

// Runs on each changed signal, also while the user is typing, so it must not send edits back to
// the model or disturb the field in use. The signal blockers and the comparison of the price text
// serve that.
void ProductDialog::redraw() {
    const ProductFormModel& model = *m_model;
    // An empty text hides the label, so a field without an error leaves no gap in the layout.
    const auto showError = [](QLabel* label, const QString& text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    showError(m_saveError, model.saveError().value_or(QString()));
    m_photo->setPixmap(productPhotoTile(model.photo(), palette()));
    m_pickPhoto->setText(model.photo() ? QStringLiteral("Cambiar foto") : QStringLiteral("Poner foto"));
    m_removePhoto->setVisible(model.photo().has_value());
    showError(m_photoError, model.photoFailure().value_or(QString()));
    showError(m_nameError, model.nameError);
    showError(m_familyError, model.familyError);
    m_family->setText(model.familyLabel());
    for (const qint64 rate : model.vatChoices()) {
        if (auto* chip =
                m_vat->findChild<QPushButton*>(QStringLiteral("product-vat-") + QString::number(rate)))
            setChipChosen(chip, rate == model.vat);
    }

    {
        // setChecked() would otherwise emit toggled and call setAskPrice() again from inside the
        // redraw.
        const QSignalBlocker quiet(m_askPrice);
        m_askPrice->setChecked(model.askPrice());
    }
    m_askPrice->setEnabled(model.askPriceEnabled());
    m_askPriceSubtitle->setText(model.askPriceSubtitle());
    // An article that asks its price at the till has no fixed prices, so its prices, bands and
    // variants are hidden together. The bands also stay hidden when there are none.
    m_prices->setVisible(!model.askPrice());
    m_bands->setVisible(!model.askPrice() && !m_bands->text().isEmpty());
    m_variants->setVisible(!model.askPrice());
    for (const QString& tariff : ProductFormModel::baseTariffs) {
        const PriceControl& control = m_priceControls[tariff];
        const ProductFormModel::PriceMode mode = model.priceMode(tariff);
        // A ruled price shows the large text, the rule and "Precio propio"; an own price shows the
        // field, the rule and "Usar la regla"; a typed price shows the field alone.
        const bool ruled = mode == ProductFormModel::PriceMode::ruled;
        control.label->setText(model.priceLabel(tariff));
        control.field->setVisible(!ruled);
        // Written just when the model holds another text, because setText() moves the cursor to
        // the end, which would disturb typing in the middle of a price. The blocker keeps the new
        // text from coming back as an edit through setPrice().
        if (control.field->text() != model.prices.value(tariff)) {
            const QSignalBlocker quiet(control.field);
            control.field->setText(model.prices.value(tariff));
        }
        control.ruled->setVisible(ruled);
        control.ruled->setText(model.ruledText(tariff));
        control.rule->setVisible(mode != ProductFormModel::PriceMode::typed);
        control.rule->setText(model.ruleText(tariff));
        control.own->setVisible(ruled);
        control.useRule->setVisible(mode == ProductFormModel::PriceMode::own);
        showError(control.error, model.priceErrors.value(tariff));
    }
    redrawVariants();

    const bool saving = model.saving();
    m_save->setText(saving ? QStringLiteral("Guardando…") : QStringLiteral("Guardar artículo"));
    // During a save the whole dialog lets mouse events pass, so the buttons outside the content do
    // not react although they are not greyed out. They also stop accepting focus, so Tab does not
    // reach them.
    setAttribute(Qt::WA_TransparentForMouseEvents, saving);
    m_content->setEnabled(!saving);
    for (QPushButton* button : {m_cancel, m_save, m_previous, m_next})
        if (button)
            button->setFocusPolicy(saving ? Qt::NoFocus : Qt::StrongFocus);
}

void ProductDialog::redrawVariants() {
    // Drawn again only when the list changed, so a tap on a card is never lost to a rebuild.
    QStringList shape;
    // The whole JSON of each variant goes into the comparison, so a changed price redraws the
    // cards as much as a changed name. The ideas follow after a bar: one variant and one idea give
    // a text like {"name":"copa"}|chupito.
    for (const Json& format : m_model->formats())
        shape.append(compactJson(format));
    const QString drawn =
        shape.join(QLatin1Char('\n')) + QLatin1Char('|') + m_model->ideas().join(QLatin1Char(','));
    if (drawn == m_variantsDrawn)
        return;
    // Stored before rebuilding, so the next call with the same content returns at once.
    m_variantsDrawn = drawn;
    // The cards go through deleteLater() because this may run inside the click of one of them,
    // whose button must survive until its handler returns. The layout item is no QObject and does
    // not own the widget, so it is deleted directly.
    while (QLayoutItem* item = m_variantColumn->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QWidget* cards = m_variantColumn->parentWidget();
    const QList<Json> formats = m_model->formats();
    for (int at = 0; at < formats.size(); ++at) {
        // A copy, which the click handler below keeps after the local list of formats is gone.
        const Json variant = formats.at(at);
        // A variant that is not a JSON object still gets a card, with an empty name, so it can be
        // removed.
        const QString name = variant.is_object() ? jsonTextForm(variant.value("name", Json())) : QString();
        auto* card = new QPushButton(cards);
        card->setObjectName(QStringLiteral("variant-row-") + name);
        card->setMinimumHeight(64);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 6, 6, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = productCaption(name, card);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        texts->addWidget(productCaption(m_model->variantPrices(variant), card));
        // Bands belong to a variant through its id; without one no band line is added.
        const Json* id = jsonField(variant, "id");
        const QStringList bands = id ? m_model->bandLines(jsonTextForm(*id)) : QStringList();
        if (!bands.isEmpty())
            texts->addWidget(
                productCaption(bands.join(QLatin1Char('\n')), card, QStringLiteral("variant-bands-") + name));
        // The labels cover most of the card and would take the taps meant for it; letting mouse
        // events pass makes the card's own button receive them. This has to come after the last
        // label is added.
        for (int index = 0; index < texts->count(); ++index)
            texts->itemAt(index)->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addLayout(texts, 1);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("variant-remove-") + name);
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(QStringLiteral("Quitar variante"));
        remove->setMinimumSize(48, 48);
        // The position stays right because a change in the list of variants changes the drawn
        // text, which rebuilds the cards with new positions.
        connect(remove, &QToolButton::clicked, this, [this, at] { m_model->removeVariant(at); });
        row->addWidget(remove);
        connect(card, &QPushButton::clicked, this, [this, variant] { run(m_model->editVariant(variant)); });
        m_variantColumn->addWidget(card);
    }
    // This row is part of the rebuilt column, so the ideas offered follow the model and stay below
    // the last card.
    auto* more = new QWidget(cards);
    auto* flow = new FlowLayout(more, 8);
    QPushButton* add = sheetButton(QStringLiteral("Añadir variante"), QStringLiteral("variant-add"), more);
    add->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
    connect(add, &QPushButton::clicked, this, [this] { run(m_model->editVariant(std::nullopt)); });
    flow->addWidget(add);
    for (const QString& idea : m_model->ideas()) {
        // As wide as its text: a flow row has room for it, and "+ …do" says nothing.
        QPushButton* chip =
            sheetButton(QStringLiteral("+ ") + idea, QStringLiteral("variant-idea-") + idea, more);
        // Opens a new variant, as the add button does, but passes the idea along with it.
        connect(chip, &QPushButton::clicked, this,
                [this, idea] { run(m_model->editVariant(std::nullopt, idea)); });
        flow->addWidget(chip);
    }
    m_variantColumn->addWidget(more);
}

// The common start for the coroutines of this form. A task can be moved but not copied, so it is
// handed over and the caller keeps no hold on it.
void ProductDialog::run(QCoro::Task<void> task) {
    startMainFlow(std::move(task), QString());
}

} // namespace norvan
