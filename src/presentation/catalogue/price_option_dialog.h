#pragma once

#include "presentation/catalogue/price_option_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace norvan {

// One priced option on a sheet: the name, a price per tariff (derived ones read-only until
// "Precio propio"), the allergens when asked. Answers the option's compact JSON text, or nothing.
class PriceOptionDialog : public Sheet {
    Q_OBJECT

public:
    // `navigator` asks before typed work is dropped; without one the sheet closes at once.
    explicit PriceOptionDialog(PriceOptionRequest request, QPointer<Navigator> navigator = nullptr,
                               QWidget* parent = nullptr);

    const PriceOptionModel& model() const { return m_model; }
    void dismiss() override;

private:
    void buildRows();
    QWidget* priceRow(const QString& id, QWidget* parent);
    // The derived rows and the fields that follow another take their values and labels again.
    void followBase();
    void showErrors();
    // A refusal goes once its field changes again.
    static void clearRefusal(QLabel* error);
    void save();

    PriceOptionModel m_model;
    QPointer<Navigator> m_navigator;
    bool m_asking = false;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QVBoxLayout* m_rowsColumn;
    QWidget* m_rows = nullptr;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QLineEdit*> m_ruled;
    QHash<QString, QLabel*> m_errors;
    QHash<QString, QLabel*> m_labels;
};

QCoro::Task<std::optional<Json>> showPriceOption(QPointer<Navigator> navigator, PriceOptionRequest request);

} // namespace norvan
