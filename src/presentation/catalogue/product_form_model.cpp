/*
 * Holds the state of the article form and turns it into a ProductInput for the save callback. The
 * constructor fills the fields from the stored article and then keeps a snapshot, which dirty()
 * compares with the current state. Edits change that state and emit changed(). save() runs the
 * field checks of input(), then two questions, then the callback; leave() asks about unsaved
 * changes and may call save() itself. Flows that wait for a prompt keep a QPointer to the model
 * and test it, then m_closed, on return, because the form can be closed or destroyed meanwhile.
 */
#include "presentation/catalogue/product_form_model.h"

#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/catalogue/happy_hour_bands.h"
#include "presentation/catalogue/shrink_photo.h"
#include "presentation/prompts.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/terminal_access.h"

#include <QPointer>
#include <algorithm>

namespace norvan {
namespace {

// An id outside the three base tariffs comes back unchanged, so a label still has something to
// show.
QString baseTariffWord(const QString& tariff) {
    if (tariff == QLatin1String("barra"))
        return QStringLiteral("Barra");
    if (tariff == QLatin1String("salon"))
        return QStringLiteral("Salón");
    if (tariff == QLatin1String("terraza"))
        return QStringLiteral("Terraza");
    return tariff;
}

// None covers a new article, a price map that is not an object, a tariff without an entry and a
// value that is not an integer, such as 2.5. The constructor shows none as zero, while ruled()
// passes it on as "no price".
std::optional<qint64> storedProductPrice(const std::optional<Product>& product, const QString& tariff) {
    if (!product || !product->prices.is_object())
        return std::nullopt;
    const auto found = product->prices.find(tariff.toStdString());
    if (found == product->prices.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

} // namespace

// A QSet iterates in no fixed order, so two equal sets could give different lists. Sorting makes
// equal sets give equal JSON, which the text comparison in dirty() depends on.
Json sortedTariffIds(const QSet<QString>& ids) {
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    Json list = Json::array();
    for (const QString& id : std::as_const(sorted))
        list.push_back(id.toStdString());
    return list;
}

const QStringList ProductFormModel::baseTariffs{QStringLiteral("barra"), QStringLiteral("salon"),
                                                QStringLiteral("terraza")};
const QStringList ProductFormModel::variantIdeas{QStringLiteral("Chupito"),      QStringLiteral("Copa"),
                                                 QStringLiteral("Combinado"),    QStringLiteral("Caña"),
                                                 QStringLiteral("Tercio"),       QStringLiteral("Jarra"),
                                                 QStringLiteral("Media ración"), QStringLiteral("Ración")};
const QString ProductFormModel::photoError = QStringLiteral("No se pudo abrir esa foto.");

ProductFormModel::ProductFormModel(Prompts& prompts, std::optional<Product> product, QList<Family> families,
                                   QList<Json> tariffs, std::optional<QByteArray> photo, SaveCallback onSave,
                                   NavigateCallback onNavigate, int index, int count, QObject* parent)
    : QObject(parent), m_prompts(prompts), m_product(std::move(product)), m_families(std::move(families)),
      m_tariffs(std::move(tariffs)), m_onSave(std::move(onSave)), m_onNavigate(std::move(onNavigate)),
      m_index(index), m_count(count), m_photo(std::move(photo)) {
    // The body reads m_product, not the parameter, which was moved from in the initialiser list.
    if (m_product) {
        name = m_product->name;
        if (!m_product->family.isEmpty())
            family = m_product->family;
        vat = m_product->vat;
        // When formats() throws, the form opens with no variants. m_formatsChanged stays false, so
        // input() leaves record.formats unset unless a variant is edited here.
        try {
            m_formats = m_product->formats();
        } catch (const std::invalid_argument&) {
        }
        m_askPrice = m_product->askPrice();
        const QStringList own = jsonTextList(m_product->details, "ownPrices");
        m_own = QSet<QString>(own.begin(), own.end());
        const QStringList free = jsonTextList(m_product->details, "freePrices");
        m_free = QSet<QString>(free.begin(), free.end());
    }
    // Covers a new article and a stored one with an empty family. With no families at all it stays
    // unset, and input() then reports it in familyError.
    if (!family && !m_families.isEmpty())
        family = m_families.first().id;
    // Gives each base tariff a text from the start. A missing stored price becomes the text for 0
    // cents, the same as a stored zero.
    for (const QString& tariff : baseTariffs)
        prices.insert(tariff, editableMoney(storedProductPrice(m_product, tariff).value_or(0)));
    for (const Json& entry : std::as_const(m_tariffs)) {
        if (!entry.is_object())
            continue;
        // Tariffs whose rule cannot be read get no entry in m_rules, and priceMode() then treats
        // them as typed.
        if (const std::optional<TariffRule> rule = TariffRule::fromJson(entry.value("rule", Json())))
            m_rules.insert(jsonTextForm(entry.value("id", Json())), *rule);
    }
    // A tariff priced by a rule keeps its rule; the others of a new article wait for a first price.
    if (!m_product) {
        // With a rule on terraza alone, untouched holds barra and salon. An existing article skips
        // this, so typing one of its prices is not meant to spread to the others.
        QStringList untouched;
        for (const QString& tariff : baseTariffs)
            if (!m_rules.contains(tariff))
                untouched.append(tariff);
        m_followers = PriceFollowers(untouched);
    }
    // Has to come after all the defaults above. Taken earlier, the family or the price texts
    // filled in here would count as the user's changes and an untouched form would be dirty.
    m_savedSnapshot = snapshot();
}

QString ProductFormModel::title() const {
    return m_product ? QStringLiteral("Editar artículo") : QStringLiteral("Nuevo artículo");
}

// Asking for the price and having variants exclude each other, so switching it on is refused while
// m_formats has entries. Switching it off is accepted in either case.
void ProductFormModel::setAskPrice(bool on) {
    if (on && !askPriceEnabled())
        return;
    m_askPrice = on;
    Q_EMIT changed();
}

// The tariff list comes first, so a renamed base tariff shows its current name. The built-in word
// is used when the list lacks the id, and the bare id when neither knows it.
QString ProductFormModel::tariffName(const QString& id) const {
    for (const Json& entry : m_tariffs)
        if (entry.is_object() && jsonTextForm(entry.value("id", Json())) == id)
            return jsonTextForm(entry.value("name", Json()));
    return baseTariffs.contains(id) ? baseTariffWord(id) : id;
}

void ProductFormModel::setName(const QString& text) {
    name = text;
    nameError.clear();
    touch();
}

// Copies the text to the tariffs that still follow this one. On a new article without rules, a
// first "2,50" for barra also fills salon and terraza. Their errors go too, because those spoke of
// the text just replaced.
void ProductFormModel::setPrice(const QString& tariff, const QString& text) {
    prices[tariff] = text;
    priceErrors.remove(tariff);
    for (const QString& follower : m_followers.typed(tariff)) {
        prices[follower] = text;
        priceErrors.remove(follower);
    }
    Q_EMIT changed();
}

std::optional<QString> ProductFormModel::follows(const QString& tariff) const {
    return m_followers.follows(tariff);
}

// The rule is tested before m_own, so a tariff listed in m_own counts as typed once its rule is
// gone.
ProductFormModel::PriceMode ProductFormModel::priceMode(const QString& tariff) const {
    if (!m_rules.contains(tariff))
        return PriceMode::typed;
    return m_own.contains(tariff) ? PriceMode::own : PriceMode::ruled;
}

// A followed tariff is named in the label of its follower, so the user sees where the copied text
// comes from. The own case leaves the switch and uses the return below it.
QString ProductFormModel::priceLabel(const QString& tariff) const {
    switch (priceMode(tariff)) {
    case PriceMode::typed:
        if (const std::optional<QString> leader = follows(tariff))
            return PriceFollowers::label(baseTariffWord(tariff), baseTariffWord(*leader));
        return baseTariffWord(tariff) + QStringLiteral(" · € con IVA");
    case PriceMode::ruled:
        return baseTariffWord(tariff) + QStringLiteral(" · por regla");
    case PriceMode::own:
        break;
    }
    return baseTariffWord(tariff) + QStringLiteral(" · precio propio");
}

QString ProductFormModel::ruleText(const QString& tariff) const {
    const auto rule = m_rules.constFind(tariff);
    if (rule == m_rules.constEnd())
        return {};
    // The base's name as the tariff list has it, else its id.
    QString baseName = rule->base;
    for (const Json& entry : m_tariffs)
        if (entry.is_object() && jsonTextForm(entry.value("id", Json())) == rule->base)
            baseName = jsonTextForm(entry.value("name", Json()));
    const QString described = rule->describe(baseName);
    return m_own.contains(tariff) ? QStringLiteral("Regla: ") + described : described;
}

// Calculates from the base price and the rule without storing anything. None means there is no
// rule or no readable base price.
std::optional<qint64> ProductFormModel::ruled(const QString& tariff) const {
    const auto rule = m_rules.constFind(tariff);
    if (rule == m_rules.constEnd())
        return std::nullopt;
    // A base tariff is read from its field, so the ruled price moves as the user types: "2,50" for
    // barra gives 250 cents, which go to apply(). Another tariff has no field here, so its stored
    // price is used, and a new article has none.
    const std::optional<qint64> base = baseTariffs.contains(rule->base)
                                           ? parseCents(prices.value(rule->base))
                                           : storedProductPrice(m_product, rule->base);
    if (!base)
        return std::nullopt;
    return rule->apply(*base);
}

QString ProductFormModel::ruledText(const QString& tariff) const {
    const std::optional<qint64> price = ruled(tariff);
    return price ? money(*price) : QStringLiteral("—");
}

// Starts the own price from what the rule gives now, so the field does not jump to an older text.
// If the rule gives no price, the existing text stays.
void ProductFormModel::makeOwn(const QString& tariff) {
    if (!m_rules.contains(tariff))
        return;
    if (const std::optional<qint64> price = ruled(tariff))
        prices[tariff] = editableMoney(*price);
    m_own.insert(tariff);
    Q_EMIT changed();
}

// The typed text stays in prices but input() no longer reads it, because the mode is ruled again.
// A later makeOwn() replaces it with the rule's price when there is one.
void ProductFormModel::useRule(const QString& tariff) {
    m_own.remove(tariff);
    Q_EMIT changed();
}

QStringList ProductFormModel::bandLines(const std::optional<QString>& formatId) const {
    QStringList lines;
    if (m_product)
        for (const Json& band : bandsOf(m_product->details, formatId))
            lines.append(bandLine(band, m_tariffs));
    return lines;
}

QString ProductFormModel::variantPrices(const Json& variant) const {
    QStringList entries;
    const Json* variantPriceMap = jsonField(variant, "prices");
    if (!variantPriceMap || !variantPriceMap->is_object())
        return {};
    QList<Json> prices;
    // Turns the map into a list of id and cents objects, the form in which tariffsAsShown()
    // receives them. Values that are not integers are left out, so the get<qint64>() below meets
    // integers.
    for (auto price = variantPriceMap->begin(); price != variantPriceMap->end(); ++price)
        if (price->is_number_integer())
            prices.append(Json{{"id", price.key()}, {"cents", *price}});
    for (const Json& price : tariffsAsShown(prices))
        entries.append(tariffName(jsonTextForm(price["id"])) + QLatin1Char(' ') +
                       money(price["cents"].get<qint64>()));
    return entries.join(QStringLiteral(" · "));
}

QStringList ProductFormModel::ideas() const {
    QStringList offered;
    for (const QString& idea : variantIdeas) {
        // The match is exact, including case and accents: a variant called "caña" does not take
        // the idea "Caña" off the list.
        const bool taken = std::any_of(m_formats.begin(), m_formats.end(), [&idea](const Json& format) {
            return format.is_object() && jsonTextForm(format.value("name", Json())) == idea;
        });
        if (!taken)
            offered.append(idea);
    }
    return offered;
}

// Edits the given variant, or adds one when none is given. Both arguments are taken by value
// because the coroutine still needs the variant after the prompt has closed.
QCoro::Task<void> ProductFormModel::editVariant(std::optional<Json> variant, QString suggestedName) {
    if (m_saving)
        co_return;
    const QPointer<ProductFormModel> self(this);
    PriceOptionRequest request;
    request.title = QStringLiteral("Variante");
    request.saveLabel = QStringLiteral("Guardar variante");
    request.tariffs = m_tariffs;
    // Without a tariff list the prompt gets the three base tariffs, so a variant can still be
    // priced.
    if (request.tariffs.isEmpty())
        for (const QString& tariff : baseTariffs)
            request.tariffs.append(
                Json{{"id", tariff.toStdString()}, {"name", baseTariffWord(tariff).toStdString()}});
    if (variant)
        request.option = *variant;
    else if (!suggestedName.isEmpty())
        request.option = Json{{"name", suggestedName.toStdString()}};
    request.showAllergens = false;
    request.useRules = true;
    request.forFormat = true;
    const std::optional<Json> edited = co_await m_prompts.priceOption(std::move(request));
    if (!self || m_closed || !edited)
        co_return;
    // Looks the variant up by value after the wait, since the list may have changed while the
    // prompt was open. If it is no longer there, the edited one is appended. Among identical
    // variants the first is replaced.
    const auto found = variant ? std::find(m_formats.begin(), m_formats.end(), *variant) : m_formats.end();
    if (found != m_formats.end())
        *found = *edited;
    else
        m_formats.append(*edited);
    m_formatsChanged = true;
    // Keeps the rule that setAskPrice() enforces from the other side: an article with variants
    // does not ask for its price.
    if (!m_formats.isEmpty())
        m_askPrice = false;
    Q_EMIT changed();
}

// An index outside the list is ignored: with three variants, 0 to 2 are accepted.
void ProductFormModel::removeVariant(int at) {
    if (at < 0 || at >= m_formats.size())
        return;
    m_formats.removeAt(at);
    m_formatsChanged = true;
    Q_EMIT changed();
}

QString ProductFormModel::askPriceSubtitle() const {
    if (!m_formats.isEmpty())
        return QStringLiteral("Quita antes las variantes: un artículo que pide precio no las lleva.");
    if (m_askPrice)
        return QStringLiteral(
            "No tiene precio de carta. Al tocarlo en la venta, el TPV pide el importe (al peso, "
            "raciones a ojo…).");
    return QStringLiteral("Para lo que se vende al peso o sin precio fijo.");
}

QString ProductFormModel::familyLabel() const {
    if (!family)
        return QStringLiteral("Elige una familia");
    for (const Family& listed : m_families) {
        if (listed.id == *family)
            return listed.name;
    }
    // A family no longer listed stays the article's until another is chosen.
    return QStringLiteral("Familia archivada");
}

QCoro::Task<void> ProductFormModel::chooseFamily() {
    if (m_saving)
        co_return;
    const QPointer<ProductFormModel> self(this);
    QStringList names;
    // Stays -1 when no family is set or the article's family is no longer listed, so no row is
    // current.
    int current = -1;
    for (const Family& listed : m_families) {
        if (family && listed.id == *family)
            current = int(names.size());
        // Names are added in the order of m_families, so the row chosen in the picker is also the
        // index into that list.
        names.append(listed.name);
    }
    const std::optional<int> chosen =
        co_await pickChoice(m_prompts, QStringLiteral("Familia"), std::move(names), current);
    if (!self || m_closed || !chosen || *chosen >= m_families.size())
        co_return;
    family = m_families.at(*chosen).id;
    familyError.clear();
    touch();
}

// A rate outside the usual four is added at the end, so the article's current one can still be
// shown as chosen: a vat of 5 gives 0, 4, 10, 21, 5.
QList<qint64> ProductFormModel::vatChoices() const {
    QList<qint64> rates{0, 4, 10, 21};
    if (!rates.contains(vat))
        rates.append(vat);
    return rates;
}

void ProductFormModel::chooseVat(qint64 rate) {
    if (m_saving || rate == vat)
        return;
    vat = rate;
    touch();
}

// Waits twice, for the file prompt and for the shrinking, and tests the model after each. The
// photo is replaced only after the second wait succeeds.
QCoro::Task<void> ProductFormModel::pickPhoto() {
    if (m_saving)
        co_return;
    const QPointer<ProductFormModel> self(this);
    FileRequest request;
    request.title = QStringLiteral("Elegir foto");
    request.types = {FileTypeGroup{QStringLiteral("Fotos"),
                                   {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")}}};
    const std::optional<QStringList> paths = co_await m_prompts.openFile(std::move(request));
    if (!self || m_closed || !paths || paths->isEmpty())
        co_return;
    const std::optional<QByteArray> shrunk = co_await shrinkPhotoFile(paths->first());
    if (!self || m_closed)
        co_return;
    // A failed file sets the message and leaves the earlier photo and m_photoChanged as they were.
    if (!shrunk) {
        m_photoFailure = photoError;
    } else {
        m_photo = *shrunk;
        m_photoChanged = true;
        m_photoFailure.reset();
    }
    Q_EMIT changed();
}

void ProductFormModel::removePhoto() {
    m_photo.reset();
    // With no photo left, this flag is what separates a removed photo from an article that had
    // none.
    m_photoChanged = true;
    Q_EMIT changed();
}

// Writes the editable state as one JSON text for comparison. Prices go in as typed, so changing
// "2,50" to "2,5" makes the form dirty although the amount is the same. A field added to the form
// has to be added here too, or its edits would not trigger the question in leave().
QString ProductFormModel::snapshot() const {
    Json priceTexts = Json::object();
    for (const QString& tariff : baseTariffs)
        priceTexts[tariff.toStdString()] = prices.value(tariff).toStdString();
    Json formats = Json::array();
    for (const Json& format : m_formats)
        formats.push_back(format);
    const Json ownList = sortedTariffIds(m_own);
    const Json state{{"name", name.toStdString()},
                     {"family", family ? Json(family->toStdString()) : Json()},
                     {"vat", vat},
                     {"prices", priceTexts},
                     {"formats", formats},
                     {"own", ownList},
                     {"photoChanged", m_photoChanged},
                     {"askPrice", m_askPrice}};
    return compactJson(state);
}

// Rebuilds the error texts on each call and emits changed() before returning, so both new errors
// and cleared ones are drawn. The record is built only when no error is left.
std::optional<ProductInput> ProductFormModel::input() {
    nameError = name.trimmed().isEmpty() ? QStringLiteral("Completa este campo.") : QString();
    familyError = !family ? QStringLiteral("Crea una familia primero.") : QString();
    priceErrors.clear();
    // An article that asks for its price has no price texts to check, and a ruled tariff does not
    // use its field. The others must parse as money.
    if (!m_askPrice)
        for (const QString& tariff : baseTariffs)
            if (priceMode(tariff) != PriceMode::ruled && !parseCents(prices.value(tariff)))
                priceErrors.insert(tariff, QStringLiteral("Precio como 2,50"));
    Q_EMIT changed();
    if (!nameError.isEmpty() || !familyError.isEmpty() || !priceErrors.isEmpty())
        return std::nullopt;
    ProductInput record;
    record.name = name.trimmed();
    // familyError is empty only when family has a value, so the check above has to stay ahead of
    // this dereference.
    record.familyId = *family;
    record.vat = vat;
    for (const QString& tariff : baseTariffs) {
        // Stays 0 for an article that asks for its price. A ruled price that cannot be calculated
        // also becomes 0, which confirmZeroPrices() then handles like a typed zero.
        qint64 cents = 0;
        if (!m_askPrice)
            cents = priceMode(tariff) == PriceMode::ruled ? ruled(tariff).value_or(0)
                                                          : parseCents(prices.value(tariff)).value_or(0);
        record.prices.insert(tariff, cents);
    }
    record.askPrice = m_askPrice;
    record.ownPrices = m_own;
    record.freePrices = m_free;
    // Left unset while the variants are untouched, so the callback can tell "not edited" from "all
    // removed", which gives an empty list.
    if (m_formatsChanged)
        record.formats = m_formats;
    record.photo = m_photo;
    record.photoChanged = m_photoChanged;
    return record;
}

// Returns true when there is no other article with this name in the family or the user accepts
// one. Names are compared trimmed and case-folded, so "Caña" matches "caña "; the record's name
// was already trimmed by input(). The article itself is skipped by its id.
QCoro::Task<bool> ProductFormModel::confirmDuplicate(const ProductInput& record) {
    const QString folded = record.name.toCaseFolded();
    const QString key = record.familyId + QLatin1Char('\n') + folded;
    const QString ownId = m_product ? m_product->id : QString();
    const auto repeated = std::find_if(m_catalogue.cbegin(), m_catalogue.cend(), [&](const Product& other) {
        return other.id != ownId && other.family == record.familyId &&
               other.name.trimmed().toCaseFolded() == folded;
    });
    // An accepted question is remembered by family and folded name, so saving again does not
    // repeat it. Changing either gives another key and asks again. The end test also has to
    // precede the use of repeated below.
    if (key == m_duplicateAccepted || repeated == m_catalogue.cend())
        co_return true;
    const auto family = std::find_if(m_families.cbegin(), m_families.cend(),
                                     [&record](const Family& f) { return f.id == record.familyId; });
    ConfirmRequest request;
    request.title = QStringLiteral("Artículo repetido");
    request.text = QStringLiteral("Ya hay un artículo «") + repeated->name.trimmed() +
                   QStringLiteral("» en ") + (family != m_families.cend() ? family->name : record.familyId) +
                   QStringLiteral(". ¿Guardar otro igual?");
    request.yesLabel = QStringLiteral("Guardar otro igual");
    request.dismissible = false;
    const QPointer<ProductFormModel> self(this);
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    if (!self || m_closed || !confirmed)
        co_return false;
    m_duplicateAccepted = key;
    co_return true;
}

// Marks the zero prices in record.freePrices and asks only about those not accepted before. With
// barra and terraza at 0 and barra already in m_free, both are marked but the question names only
// Terraza, with the singular "quedará".
QCoro::Task<bool> ProductFormModel::confirmZeroPrices(ProductInput& record) {
    // Sold only through its formats, whose own prices are charged: the article's are never asked.
    if (record.askPrice || !m_formats.isEmpty())
        co_return true;
    QStringList zero;
    QStringList unconfirmed;
    for (const QString& tariff : baseTariffs) {
        // Drops the old mark first, so a tariff that now has a price stops being free. Ids outside
        // the base tariffs keep theirs.
        record.freePrices.remove(tariff);
        if (record.prices.value(tariff) != 0)
            continue;
        zero.append(tariff);
        if (!m_free.contains(tariff))
            unconfirmed.append(baseTariffWord(tariff));
    }
    // The marks go in before the question. If the user declines, save() stops and the record is
    // dropped with them.
    for (const QString& tariff : std::as_const(zero))
        record.freePrices.insert(tariff);
    if (unconfirmed.isEmpty())
        co_return true;
    ConfirmRequest request;
    request.title = QStringLiteral("Precio a 0,00 €");
    request.text = spokenList(unconfirmed) +
                   (unconfirmed.size() == 1 ? QStringLiteral(" quedará") : QStringLiteral(" quedarán")) +
                   QStringLiteral(" a 0,00 €. ¿Guardar así?");
    request.yesLabel = QStringLiteral("Guardar así");
    request.noLabel = QStringLiteral("Poner precio");
    request.dismissible = false;
    const QPointer<ProductFormModel> self(this);
    const bool confirmed = co_await m_prompts.confirm(std::move(request));
    co_return self && !m_closed && confirmed;
}

// Returns true only when the callback finished without an exception and the form is still open. A
// second call during the questions or the store call returns false at once.
QCoro::Task<bool> ProductFormModel::save() {
    if (m_saving || m_asking || m_closed)
        co_return false;
    std::optional<ProductInput> record = input();
    if (!record)
        co_return false;
    const QPointer<ProductFormModel> self(this);
    {
        // This block limits the flag to the two questions. From there on m_saving keeps other
        // flows out.
        const FlowFlag asking(this, m_asking);
        const bool single = co_await confirmDuplicate(*record);
        if (!self || m_closed || !single)
            co_return false;
        const bool priced = co_await confirmZeroPrices(*record);
        if (!self || m_closed || !priced)
            co_return false;
    }
    m_saving = true;
    m_saveError.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    // Copied now because the record is moved into the callback on the next step, and the set is
    // needed again after a success.
    const QSet<QString> freePrices = record->freePrices;
    // Either kind of exception ends as a text in failure, so the code below is reached and
    // m_saving is cleared after a refusal as well.
    try {
        co_await m_onSave(std::move(*record));
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = QStringLiteral("No se pudo guardar el artículo. Tus cambios siguen en la ficha.");
    }
    if (!self || m_closed)
        co_return false;
    m_saving = false;
    m_saveError = failure;
    // Only a success moves the baseline and the accepted zero prices. After a failure the earlier
    // snapshot stays, so unsaved edits still count as dirty.
    if (!failure) {
        m_savedSnapshot = snapshot();
        m_free = freePrices;
    }
    Q_EMIT changed();
    co_return !failure;
}

QCoro::Task<void> ProductFormModel::leave(std::optional<int> step) {
    if (m_saving || m_leaving || m_closed)
        co_return;
    const QPointer<ProductFormModel> self(this);
    const FlowFlag leaving(this, m_leaving);
    if (dirty()) {
        // The access value is read before the question and compared after it. If it changed
        // meanwhile, the answer is ignored and the form stays open.
        const QString key = TerminalAccess::instance().value();
        ProductLeaveRequest request;
        request.name = m_product ? m_product->name : QStringLiteral("Nuevo artículo");
        request.accessKey = key;
        const std::optional<bool> answer = co_await m_prompts.productLeave(std::move(request));
        if (!self || m_closed || !answer || TerminalAccess::instance().value() != key)
            co_return;
        // True means save first, and a save that fails or is declined keeps the form open. False
        // drops the changes, and no answer has already returned above.
        if (*answer) {
            const bool saved = co_await save();
            if (!self || !saved)
                co_return;
        }
    }
    finishLeaving(step);
}

// A step goes to the browser callback without closing the form here. Without a step, or without a
// callback, the form closes.
void ProductFormModel::finishLeaving(std::optional<int> step) {
    if (step && m_onNavigate) {
        m_onNavigate(*step);
        return;
    }
    close();
}

void ProductFormModel::close() {
    if (m_closed)
        return;
    // Set before the signal, so a close() called from a handler returns at once and flows still
    // waiting for a prompt stop when they resume.
    m_closed = true;
    Q_EMIT closeRequested();
}

} // namespace norvan
