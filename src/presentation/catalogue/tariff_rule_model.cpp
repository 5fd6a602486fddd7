/*
 * Holds the inputs for one tariff's price rule, previews their effect and saves them. Each setter
 * that alters the rule goes through inputChanged(), which marks the preview as outdated and starts
 * a delayed runPreview(); build() turns the raw inputs into a rule or an error message for
 * preview, summary and save alike. canSave() lets a save through only when the last preview
 * belongs to the present inputs. Listeners get a single signal, changed(), and read the state back
 * through the getters.
 */
#include "presentation/catalogue/tariff_rule_model.h"

#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "domain/tariff_order.h"

#include <QPointer>
#include <limits>

namespace norvan {
namespace {

QString idOf(const Json& tariff) {
    return jsonTextForm(tariff.value("id", Json()));
}

// A tariff without a "rule" key is read as a null Json. An empty result is treated here as a
// tariff with prices of its own.
std::optional<TariffRule> ruleOf(const Json& tariff) {
    return TariffRule::fromJson(tariff.value("rule", Json()));
}

// "10", "-5", "12,5", "0,01".
QString percentText(qint64 basisPoints) {
    // Negated as unsigned because the lowest qint64 has no positive counterpart.
    const quint64 magnitude = basisPoints < 0 ? 0 - quint64(basisPoints) : quint64(basisPoints);
    QString text = QString::number(magnitude / 100);
    if (const quint64 rest = magnitude % 100; rest != 0) {
        // Two digits with a leading zero, then one trailing zero dropped: 1250 gives 12 and "50",
        // so "12,5", while 1 gives 0 and "01", so "0,01".
        QString digits = QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char(',') + digits;
    }
    return basisPoints < 0 ? QLatin1Char('-') + text : text;
}

} // namespace

TariffRuleModel::TariffRuleModel(PosStore& store, Json tariff, QList<Json> tariffs, TimerSource& timers,
                                 Calls calls, QObject* parent)
    : QObject(parent), m_store(store), m_timers(timers), m_calls(std::move(calls)), m_id(idOf(tariff)),
      m_name(jsonTextForm(tariff.value("name", Json()))), m_tariffs(tariffsAsShown(std::move(tariffs))),
      m_current(ruleOf(tariff)), m_operationId(newId()) {
    // The default calls capture the store's address, so the store must outlive the model. Calls
    // handed in by the creator are kept, and just the empty ones are filled.
    PosStore* shared = &m_store;
    if (!m_calls.preview)
        m_calls.preview = [shared](const QString& id, const std::optional<TariffRule>& rule) {
            return TariffRuleOperations(*shared).tariffRulePreview(id, rule);
        };
    if (!m_calls.save)
        m_calls.save = [shared](const QString& id, const std::optional<TariffRule>& rule,
                                const QString& operation, bool keep) {
            TariffRuleOperations(*shared).saveTariffRule(id, rule, operation, keep);
        };
    // One pass answers two questions: whether another rule builds on this tariff, and which
    // tariffs may serve as its base. A tariff with a rule is not offered, nor is this one itself,
    // so a newly chosen base has its own prices and rules do not form chains.
    for (const Json& other : std::as_const(m_tariffs)) {
        const std::optional<TariffRule> rule = ruleOf(other);
        if (rule && rule->base == m_id)
            m_isBase = true;
        if (idOf(other) != m_id && !rule)
            m_bases.append({idOf(other), jsonTextForm(other.value("name", Json()))});
    }
    if (m_current) {
        // A rule is a percentage exactly when basisPoints is set; otherwise its cents count.
        m_kind = m_current->basisPoints ? Kind::percent : Kind::euros;
        m_base = m_current->base;
        m_formats = m_current->formats;
        // The sign is written apart and editableMoney() gets the amount without it, so the text
        // has the form that build() takes apart again.
        m_amount = m_current->basisPoints
                       ? percentText(*m_current->basisPoints)
                       : (m_current->cents < 0 ? QStringLiteral("-") : QString()) +
                             editableMoney(m_current->cents < 0 ? -m_current->cents : m_current->cents);
    } else {
        m_amount = QStringLiteral("0,20");
        // Without a stored rule the tariff with id "barra" is preselected, or else the first one
        // offered. With none on offer m_base stays empty and build() asks for a base.
        for (const auto& [id, name] : std::as_const(m_bases))
            if (id == QLatin1String("barra"))
                m_base = id;
        if (!m_base && !m_bases.isEmpty())
            m_base = m_bases.first().first;
    }
    if (!m_isBase)
        runPreview();
}

// Reads an unsigned percentage as hundredths of a percent, with comma or point as the decimal
// mark. "12,5" gives 1250 and ",5" gives 50. A second mark, a sign, any other character or a text
// without digits gives nothing.
std::optional<qint64> TariffRuleModel::basisPoints(const QString& text) {
    QString whole;
    QString fraction;
    bool mark = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (mark)
                return std::nullopt;
            mark = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (mark ? fraction : whole).append(c);
        } else {
            return std::nullopt;
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    // Padding before the cut gives exactly two decimals: "5" becomes "50", and "125" becomes "12".
    const QString hundredths = whole + QString(fraction + QStringLiteral("00")).left(2);
    for (const QChar digit : hundredths) {
        const int d = digit.digitValue();
        // Tested before multiplying, since signed overflow is undefined. A number that is too
        // large ends at the top value instead of wrapping round.
        if (value > (top - d) / 10)
            return top;
        value = value * 10 + d;
    }
    // The third decimal rounds half up: "0,015" is read as 1 and becomes 2. Later decimals have no
    // effect.
    if (fraction.size() > 2 && fraction.at(2).digitValue() >= 5)
        value = value == top ? top : value + 1;
    return value;
}

QString TariffRuleModel::title() const {
    return QStringLiteral("Regla de precio · ") + m_name;
}

QString TariffRuleModel::baseSentence() const {
    return QStringLiteral("Otra tarifa se calcula a partir de ") + m_name +
           QStringLiteral(": no puede tener regla propia.");
}

// Blocks saving at once but leaves the old preview in place, so its counts stay on view until the
// new ones arrive.
void TariffRuleModel::inputChanged() {
    m_previewCurrent = false;
    m_timer = m_timers.start(std::chrono::milliseconds(kPreviewDelayMs), [this] {
        // Cleared before the preview runs, because runPreview() takes a timer that is still set as
        // a sign of newer input.
        m_timer.reset();
        runPreview();
    });
    Q_EMIT changed();
}

void TariffRuleModel::chooseKind(Kind kind) {
    if (kind == Kind::percent && !(m_current && m_current->basisPoints))
        m_amount = QStringLiteral("10");
    else if (kind == Kind::euros && !(m_current && !m_current->basisPoints))
        m_amount = QStringLiteral("0,20");
    m_kind = kind;
    inputChanged();
}

void TariffRuleModel::chooseBase(const QString& id) {
    m_base = id;
    inputChanged();
}

void TariffRuleModel::setAmount(const QString& text) {
    m_amount = text;
    inputChanged();
}

void TariffRuleModel::setFormats(bool on) {
    m_formats = on;
    inputChanged();
}

// Needs no new preview: the choice is not part of the rule, and the preview call does not receive
// it.
void TariffRuleModel::setKeep(bool on) {
    m_keep = on;
    Q_EMIT changed();
}

// Gives a rule, an error, or neither. Neither stands for own prices: preview and save then receive
// an empty rule, which is a valid request and not a failure.
TariffRuleModel::Built TariffRuleModel::build() const {
    if (m_kind == Kind::none)
        return {};
    if (!m_base)
        return {std::nullopt, QStringLiteral("Elige la tarifa de la que se parte.")};
    QString text = m_amount.trimmed();
    text.remove(QLatin1Char(' '));
    // Accepts the typographic minus (U+2212) besides the hyphen. The sign comes off here because
    // basisPoints() refuses it: "-5" is parsed as 500 and then negated to -500.
    const bool negative = text.startsWith(QLatin1Char('-')) || text.startsWith(QChar(0x2212));
    if (negative || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    TariffRule rule;
    rule.base = *m_base;
    rule.formats = m_formats;
    if (m_kind == Kind::euros) {
        const std::optional<qint64> cents = parseCents(text);
        if (!cents)
            return {std::nullopt, QStringLiteral("Escribe el importe, por ejemplo 0,20.")};
        rule.cents = negative ? -*cents : *cents;
        return {rule, std::nullopt};
    }
    const std::optional<qint64> points = basisPoints(text);
    if (!points)
        return {std::nullopt, QStringLiteral("Escribe el porcentaje, por ejemplo 10.")};
    rule.basisPoints = negative ? -*points : *points;
    return {rule, std::nullopt};
}

QString TariffRuleModel::summary() const {
    const Built built = build();
    if (!built.rule)
        return QString();
    // The id stands in as the name when the base is not in the list.
    QString baseName = built.rule->base;
    for (const Json& tariff : m_tariffs)
        if (idOf(tariff) == built.rule->base)
            baseName = jsonTextForm(tariff.value("name", Json()));
    return m_name + QStringLiteral(" = ") + built.rule->describe(baseName);
}

QString TariffRuleModel::headline() const {
    // Articles and variants are added up, so a rule that moves only variants still counts as a
    // change. Without a preview the sum is 0.
    const qint64 changes = m_preview ? m_preview->changed + m_preview->variantsChanged : 0;
    if (changes == 0)
        return QStringLiteral("Ningún precio de venta cambia.");
    QStringList counts;
    // When only variants change, the articles are left out instead of being listed with a zero.
    if (m_preview->changed > 0 || m_preview->variantsChanged == 0)
        counts.append(QString::number(m_preview->changed) + QStringLiteral(" de ") +
                      countLabel(m_preview->products, u"artículo", u"artículos"));
    if (m_preview->variantsChanged > 0)
        counts.append(QString::number(m_preview->variantsChanged) + QStringLiteral(" de ") +
                      countLabel(m_preview->variants, u"variante", u"variantes"));
    return counts.join(QStringLiteral(" y ")) + u' ' + pluralForm(changes, u"cambia", u"cambian") +
           QStringLiteral(" de precio en ") + m_name + QStringLiteral(":");
}

QStringList TariffRuleModel::sampleLines() const {
    QStringList lines;
    if (!m_preview)
        return lines;
    // Every change is listed or counted: what the list leaves out closes it as «y N más», never
    // a lone one that would fit in its place.
    const qint64 changes = m_preview->changed + m_preview->variantsChanged;
    const QList<TariffRuleSample>& samples = m_preview->samples;
    // With one change more than a full list of kMaxSamples can show, the last sample gives up its
    // line and the list closes with "y 2 más".
    const qsizetype shown = changes > samples.size()
                                ? std::min<qsizetype>(samples.size(), TariffRulePreview::kMaxSamples - 1)
                                : samples.size();
    for (const TariffRuleSample& sample : samples.first(shown))
        lines.append(QStringLiteral("· ") + sample.name + QStringLiteral(": ") + money(sample.now) +
                     QStringLiteral(" pasa a ") + money(sample.next));
    if (changes > shown)
        lines.append(QStringLiteral("· y ") + QString::number(changes - shown) + QStringLiteral(" más"));
    return lines;
}

QString TariffRuleModel::ownedLine() const {
    if (!m_preview || m_preview->owned <= 0)
        return QString();
    return QString::number(m_preview->owned) + QStringLiteral(" con precio propio en ") + m_name +
           QStringLiteral(": la regla no ") + pluralForm(m_preview->owned, u"lo", u"los") +
           QStringLiteral(" toca.");
}

// Only for taking away a stored rule. Without one there is nothing to remove, and canSave()
// refuses that case too.
QString TariffRuleModel::removalLine() const {
    if (m_kind != Kind::none || !m_current)
        return QString();
    return QStringLiteral("Al quitar la regla, cada artículo se queda con el precio que tiene ahora.");
}

qint64 TariffRuleModel::keepOffered() const {
    return m_kind != Kind::none && m_preview ? m_preview->keepable : 0;
}

// An error blocks saving whether it came from a preview or from a failed save, and a preview that
// succeeds clears it. Choosing own prices can be saved only if there is a stored rule to remove.
bool TariffRuleModel::canSave() const {
    return !m_saving && !m_isBase && m_preview && !m_error && m_previewCurrent &&
           !(m_kind == Kind::none && !m_current);
}

void TariffRuleModel::runPreview() {
    const quint64 sequence = ++m_sequence;
    const Built built = build();
    std::optional<TariffRulePreview> preview;
    std::optional<QString> error = built.error;
    // An input error skips the call, so the store never sees a half-typed amount.
    if (!error) {
        try {
            preview = m_calls.preview(m_id, built.rule);
        } catch (const PosException& refusal) {
            error = refusal.message();
        } catch (...) {
            error = QStringLiteral("No se pudo calcular.");
        }
    }
    if (sequence != m_sequence)
        return; // a newer request answers
    if (error) {
        m_preview.reset();
        m_error = error;
    } else {
        m_preview = std::move(preview);
        m_error.reset();
    }
    // If a timer is pending, the inputs have changed again and this result does not yet allow a
    // save.
    m_previewCurrent = !m_timer;
    Q_EMIT changed();
}

// Sends the rule that was last previewed. Answers false without touching any state when canSave()
// refuses, so callers need not check first.
QCoro::Task<bool> TariffRuleModel::save() {
    if (!canSave())
        co_return false;
    const QPointer<TariffRuleModel> self(this);
    m_saving = true;
    Q_EMIT changed();
    const std::optional<TariffRule> rule = build().rule;
    // The choice to keep prices outlives the preview it was made for, so it is sent only if the
    // present preview still offers it.
    const bool keep = m_keep && keepOffered() > 0;
    // A request that differs from the one last sent is new work: under the old id the store
    // would answer with the earlier outcome, or refuse.
    const Json request{{"rule", rule ? rule->toJson() : Json()}, {"keep", keep}};
    // The same request sent again keeps its operation id. Changing either the rule or the keep
    // choice makes the request differ and brings a new id.
    if (m_lastSent && *m_lastSent != request)
        m_operationId = newId();
    m_lastSent = request;
    bool saved = false;
    try {
        m_calls.save(m_id, rule, m_operationId, keep);
        saved = true;
    } catch (const PosException& refusal) {
        m_error = refusal.message();
    } catch (...) {
        m_error = QStringLiteral("No se pudo guardar. Los precios no han cambiado.");
    }
    // The model may have been destroyed in the meantime; the result is a local of the coroutine
    // and can still be returned.
    if (!self)
        co_return saved;
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}

} // namespace norvan
