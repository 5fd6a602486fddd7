#pragma once

#include "presentation/catalogue/tariff_rule_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

class QPushButton;
class QVBoxLayout;

namespace norvan {

class Prompts;

// "Regla de precio · …": how one tariff gets its prices, with a live preview. Answers true after a
// save, false after "Cancelar", nothing when dismissed.
class TariffRuleDialog : public Sheet {
    Q_OBJECT

public:
    TariffRuleDialog(PosStore& store, Prompts& prompts, Json tariff, QList<Json> tariffs,
                     TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);

    TariffRuleModel& model() const { return *m_model; }

private:
    QWidget* kindPart();
    QWidget* resultPart();
    void redraw();
    void rebuild(QWidget*& part, QVBoxLayout* column, QWidget* made);

    PosStore& m_store;
    Prompts& m_prompts;
    TariffRuleModel* m_model;
    QHash<TariffRuleModel::Kind, QPushButton*> m_chips;
    QVBoxLayout* m_kindColumn = nullptr;
    QVBoxLayout* m_resultColumn = nullptr;
    QWidget* m_kindPart = nullptr;
    QWidget* m_resultPart = nullptr;
    std::optional<TariffRuleModel::Kind> m_builtKind; // none: build the amount again
    QPushButton* m_cancel;
    QPushButton* m_save;
};

QCoro::Task<void> showTariffRule(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                 Json tariff, QList<Json> tariffs);

} // namespace norvan
