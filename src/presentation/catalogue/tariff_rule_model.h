#pragma once

#include "data/catalogue/tariff_rule_operations.h"
#include "domain/json.h"
#include "domain/tariff_rule.h"
#include "presentation/shell/timer_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace norvan {

class PosStore;

// The price-rule dialog of one tariff without widgets: the kind of pricing, base, amount and
// formats switch as typed, the rule they build, the preview that follows them after a pause, and
// the save with its operation id.
class TariffRuleModel : public QObject {
    Q_OBJECT

public:
    enum class Kind { none, euros, percent };
    // The store calls; tests wrap them.
    struct Calls {
        std::function<TariffRulePreview(const QString& tariffId, const std::optional<TariffRule>& rule)>
            preview;
        std::function<void(const QString& tariffId, const std::optional<TariffRule>& rule,
                           const QString& operationId, bool keepDifferent)>
            save;
    };
    // What the inputs give: a rule, none for "Precios propios", or the sentence that refuses them.
    struct Built {
        std::optional<TariffRule> rule;
        std::optional<QString> error;
    };
    static constexpr int kPreviewDelayMs = 250;

    // `tariff`: the edited tariff's map; `tariffs`: the page's active tariffs. The first preview
    // runs at once.
    TariffRuleModel(PosStore& store, Json tariff, QList<Json> tariffs, TimerSource& timers, Calls calls = {},
                    QObject* parent = nullptr);

    // Basis points of a typed percentage without its sign, from its decimal digits: the third
    // decimal rounds half up, a magnitude past 64 bits stops at the largest. None unless the text
    // is digits with at most one "," or ".".
    static std::optional<qint64> basisPoints(const QString& text);

    QString title() const;
    const QString& tariffName() const { return m_name; }
    // The tariff another one derives from may not have a rule of its own.
    bool isBase() const { return m_isBase; }
    QString baseSentence() const;
    // Id and name of each tariff that may serve as base.
    const QList<std::pair<QString, QString>>& bases() const { return m_bases; }
    const std::optional<TariffRule>& current() const { return m_current; }

    Kind kind() const { return m_kind; }
    const std::optional<QString>& base() const { return m_base; }
    const QString& amount() const { return m_amount; }
    bool formats() const { return m_formats; }
    bool keep() const { return m_keep; }
    bool saving() const { return m_saving; }
    const std::optional<TariffRulePreview>& preview() const { return m_preview; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& operationId() const { return m_operationId; }

    void chooseKind(Kind kind);
    void chooseBase(const QString& id);
    void setAmount(const QString& text);
    void setFormats(bool on);
    // Starts no preview.
    void setKeep(bool on);

    Built build() const;
    // "Terraza = Barra + 0,20 €" when the inputs build a rule; empty otherwise.
    QString summary() const;
    // The preview's lines: the headline, the samples, the own-price and removal lines.
    QString headline() const;
    QStringList sampleLines() const;
    QString ownedLine() const; // empty: none
    QString removalLine() const;
    // Products offered for keeping (0: no choice shown).
    qint64 keepOffered() const;
    bool canSave() const;

    // The preview for the inputs now.
    void runPreview();
    // True when saved (the dialog closes with true); otherwise the error is set.
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    void inputChanged();

    PosStore& m_store;
    TimerSource& m_timers;
    Calls m_calls;
    QString m_id;
    QString m_name;
    QList<Json> m_tariffs;
    QList<std::pair<QString, QString>> m_bases;
    std::optional<TariffRule> m_current;
    bool m_isBase = false;
    Kind m_kind = Kind::none;
    std::optional<QString> m_base;
    QString m_amount;
    bool m_formats = true;
    bool m_keep = false;
    bool m_saving = false;
    std::optional<TariffRulePreview> m_preview;
    std::optional<QString> m_error;
    // The shown preview (or error) describes the inputs as they are now.
    bool m_previewCurrent = false;
    TimerHandle m_timer;
    quint64 m_sequence = 0;
    QString m_operationId;
    std::optional<Json> m_lastSent; // the request last sent under the operation id
};

} // namespace norvan
