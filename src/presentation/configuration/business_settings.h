#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace norvan {

class PosAppState;

// One line of a business settings panel, as the panel draws it.
struct SettingsRow {
    enum class Kind { row, toggle, gap, divider, paragraph, heading };
    Kind kind = Kind::row;
    QString id;
    QString title;
    QString text;
    QString button; // none: a row without action
    QString tooltip = {};
    bool on = false;
    std::function<QCoro::Task<void>()> run = {};
    std::function<QCoro::Task<void>(bool on)> toggle = {};
};

// The rows of one entry key's panel, from the main screen's data as last loaded.
QList<SettingsRow> businessSettingsRows(PosAppState& state, const QString& kind);

// The flows behind the panels' buttons; each save goes through the main screen's `act`. They stop
// quietly when the main screen goes away between two questions.
namespace business_settings {
// The name offered for the owner's full copy: "Norvan-Vantela-2026-12-15_0930.sqlite", local time.
QString fullCopyFileName(const QDateTime& now);
QCoro::Task<void> setResetSoldOut(PosAppState* state, bool on);
QCoro::Task<void> chooseNeglectedMinutes(PosAppState* state);
QCoro::Task<void> chooseCutoff(PosAppState* state);
QCoro::Task<void> chooseAutoLock(PosAppState* state);
QCoro::Task<void> editBusinessName(PosAppState* state);
// Reads the stored value afresh, then asks with the row's title.
QCoro::Task<void> editText(PosAppState* state, QString key, QString title);
QCoro::Task<void> choosePaymentMethods(PosAppState* state);
QCoro::Task<void> documentModeForm(PosAppState* state);
QCoro::Task<void> employeeForm(PosAppState* state);
} // namespace business_settings

// The panel of one entry key; built again at every redraw of the hub.
class BusinessSettingsPanel : public QWidget {
    Q_OBJECT

public:
    BusinessSettingsPanel(PosAppState& state, const QString& kind, QWidget* parent = nullptr);
};

} // namespace norvan
