#pragma once

#include "domain/family.h"
#include "domain/json.h"
#include "domain/product.h"
#include "domain/tariff_rule.h"
#include "presentation/catalogue/price_followers.h"
#include "presentation/catalogue/product_input.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class Prompts;

// The article form without widgets: what it shows, its checks, the record it hands to its save
// callback and the guard before it drops unsaved changes. It never writes to the store.
class ProductFormModel : public QObject {
    Q_OBJECT

public:
    // Stores the record; a PosException carries the sentence the form shows.
    using SaveCallback = std::function<QCoro::Task<void>(ProductInput input)>;
    // Moves the browser by -1 or +1, once the guard let the form go.
    using NavigateCallback = std::function<void(int step)>;
    // How a base tariff's price is set: typed, by its tariff's rule, or typed over a rule.
    enum class PriceMode { typed, ruled, own };

    static const QStringList baseTariffs;  // "barra", "salon", "terraza"
    static const QStringList variantIdeas; // the suggestion chips' names
    static const QString photoError;       // "No se pudo abrir esa foto."

    ProductFormModel(Prompts& prompts, std::optional<Product> product, QList<Family> families,
                     QList<Json> tariffs, std::optional<QByteArray> photo, SaveCallback onSave,
                     NavigateCallback onNavigate = {}, int index = 0, int count = 1,
                     QObject* parent = nullptr);

    const std::optional<Product>& product() const { return m_product; }
    const QList<Family>& families() const { return m_families; }
    QString title() const;
    bool browsing() const { return bool(m_onNavigate); }
    int index() const { return m_index; }
    int count() const { return m_count; }

    // --- State the widgets edit --------------------------------------------------------------------
    QString name;
    std::optional<QString> family;
    qint64 vat = 10;
    QHash<QString, QString> prices; // base tariff id → the price field's text
    const QList<Json>& formats() const { return m_formats; }
    bool askPrice() const { return m_askPrice; }
    void setAskPrice(bool on);
    const QSet<QString>& own() const { return m_own; }
    // Every article, for the question about a second one of the same name in a family.
    void setCatalogue(QList<Product> products) { m_catalogue = std::move(products); }
    const std::optional<QByteArray>& photo() const { return m_photo; }
    bool photoChanged() const { return m_photoChanged; }
    // Tells the widgets to draw the form again.
    void touch() { Q_EMIT changed(); }
    // The name as typed; a refusal of the name before speaks of another text and goes.
    void setName(const QString& text);
    // The family's name on its picker: "Familia archivada" for one no longer listed, "Elige una
    // familia" for none.
    QString familyLabel() const;
    // The families as rows of a sheet, the current one marked.
    QCoro::Task<void> chooseFamily();
    // The rates offered, the article's own among them.
    QList<qint64> vatChoices() const;
    void chooseVat(qint64 rate);

    // --- Prices ------------------------------------------------------------------------------------
    // A typed price. On a new article the tariffs without a rule follow the first price typed
    // until each is typed itself.
    void setPrice(const QString& tariff, const QString& text);
    // The tariff whose price this one follows now; none when it has its own.
    std::optional<QString> follows(const QString& tariff) const;
    PriceMode priceMode(const QString& tariff) const;
    // "Barra · € con IVA", "Barra · por regla", "Barra · precio propio".
    QString priceLabel(const QString& tariff) const;
    // The rule described, with "Regla: " before it for an own price; empty without a rule.
    QString ruleText(const QString& tariff) const;
    std::optional<qint64> ruled(const QString& tariff) const;
    QString ruledText(const QString& tariff) const; // money, or "—"
    void makeOwn(const QString& tariff);            // "Precio propio"
    void useRule(const QString& tariff);            // "Usar la regla"

    // The stored happy-hour bands that change these prices at their hours, one line each
    // ("Happy hour 17:00–19:00 · L M X J V: Barra 2,00 €"): the article's (none) or a variant's.
    QStringList bandLines(const std::optional<QString>& formatId = std::nullopt) const;

    // --- Variants ----------------------------------------------------------------------------------
    QString variantPrices(const Json& variant) const;
    QStringList ideas() const; // the chips still offered
    QCoro::Task<void> editVariant(std::optional<Json> variant, QString suggestedName = {});
    void removeVariant(int at);
    bool askPriceEnabled() const { return m_formats.isEmpty(); }
    QString askPriceSubtitle() const;

    // --- Photo -------------------------------------------------------------------------------------
    QCoro::Task<void> pickPhoto();
    void removePhoto();
    const std::optional<QString>& photoFailure() const { return m_photoFailure; }

    // --- Checks, record, save and leave ------------------------------------------------------------
    QString snapshot() const;
    bool dirty() const { return snapshot() != m_savedSnapshot; }
    // The field messages of the last check; empty when fine.
    QString nameError;
    QString familyError;
    QHash<QString, QString> priceErrors;
    // Checks every field on screen; none when one fails.
    std::optional<ProductInput> input();
    QCoro::Task<bool> save();
    // The guard: closes (no step) or moves the browser once the changes are saved or dropped.
    QCoro::Task<void> leave(std::optional<int> step = std::nullopt);
    // Ends the form without the guard (after "Guardar artículo" stored it).
    void close();
    bool saving() const { return m_saving; }
    bool leaving() const { return m_leaving; }
    const std::optional<QString>& saveError() const { return m_saveError; }

Q_SIGNALS:
    void changed();
    // The form is done: its route closes.
    void closeRequested();

private:
    QString tariffName(const QString& id) const;
    void finishLeaving(std::optional<int> step);
    // The questions before a save: a second article of the same name, tariffs left at 0,00 €.
    QCoro::Task<bool> confirmDuplicate(const ProductInput& record);
    QCoro::Task<bool> confirmZeroPrices(ProductInput& record);

    Prompts& m_prompts;
    std::optional<Product> m_product;
    QList<Family> m_families;
    QList<Json> m_tariffs;
    SaveCallback m_onSave;
    NavigateCallback m_onNavigate;
    int m_index;
    int m_count;
    QList<Json> m_formats;
    bool m_formatsChanged = false;
    bool m_askPrice = false;
    QHash<QString, TariffRule> m_rules;
    QSet<QString> m_own;
    QSet<QString> m_free;
    PriceFollowers m_followers;
    QList<Product> m_catalogue;
    QString m_duplicateAccepted;
    std::optional<QByteArray> m_photo;
    bool m_photoChanged = false;
    std::optional<QString> m_photoFailure;
    bool m_saving = false;
    bool m_asking = false;
    bool m_leaving = false;
    bool m_closed = false;
    std::optional<QString> m_saveError;
    QString m_savedSnapshot;
};

} // namespace norvan
