#pragma once

#include "presentation/prompts/sale_dialog_inputs.h"

namespace norvan {

// An item that is not on the menu, without widgets: name, unit price, VAT, destination and,
// for whoever may edit the catalogue, a family to save it into as an article.
class FreeItemModel {
public:
    static constexpr int kNameLength = 60;
    static const QList<qint64>& vatRates(); // 10, 21, 4 and 0, in the order shown

    // `accessKey`: the session's key when the dialog opened; `submit` answers only under it.
    FreeItemModel(FreeItemRequest request, QString accessKey);

    const FreeItemRequest& request() const { return m_request; }
    const QString& accessKey() const { return m_accessKey; }
    QString title() const;
    bool showsName() const { return m_request.allowName; }
    bool showsFamilyMenu() const { return m_request.allowName && m_request.canSaveToMenu; }

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& priceText() const { return m_priceText; }
    void setPriceText(const QString& text) { m_priceText = text; }
    qint64 vat() const { return m_vat; }
    void setVat(qint64 vat);
    const QString& destination() const { return m_destination; }
    void setDestination(const QString& key);
    static QString destinationChip(const QString& key);
    const std::optional<QString>& familyId() const { return m_familyId; }
    void setFamily(std::optional<QString> id) { m_familyId = std::move(id); }
    // "No guardar", then "En " and each family's name.
    QStringList familyEntries() const;
    void chooseFamilyEntry(int index); // 0: no family

    const QString& error() const { return m_error; }
    bool sessionValid() const;
    // The item, or nothing: the session changed, or a refusal is now the error.
    std::optional<FreeItemInput> submit();

private:
    FreeItemRequest m_request;
    QString m_accessKey;
    QString m_name;
    QString m_priceText;
    qint64 m_vat = 10;
    QString m_destination;
    std::optional<QString> m_familyId;
    QString m_error;
};

} // namespace norvan
