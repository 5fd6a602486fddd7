#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace norvan {

class MainContext;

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
QList<SettingsRow> businessSettingsRows(MainContext& state, const QString& kind);

// The flows behind the panels' buttons; each save goes through the main screen's `act`. They stop
// quietly when the main screen goes away between two questions.
namespace business_settings {
// The name offered for the owner's full copy: "Norvan-Vantela-2026-12-15_0930.sqlite", local time.
QString fullCopyFileName(const QDateTime& now);
QCoro::Task<void> setResetSoldOut(MainContext* state, bool on);
QCoro::Task<void> chooseNeglectedMinutes(MainContext* state);
QCoro::Task<void> chooseCutoff(MainContext* state);
QCoro::Task<void> chooseAutoLock(MainContext* state);
QCoro::Task<void> editBusinessName(MainContext* state);
// Reads the stored value afresh, then asks with the row's title.
QCoro::Task<void> editText(MainContext* state, QString key, QString title);
QCoro::Task<void> choosePaymentMethods(MainContext* state);
QCoro::Task<void> documentModeForm(MainContext* state);
QCoro::Task<void> employeeForm(MainContext* state);
} // namespace business_settings

// The panel of one entry key; built again at every redraw of the hub.
class BusinessSettingsPanel : public QWidget {
    Q_OBJECT

public:
    BusinessSettingsPanel(MainContext& state, const QString& kind, QWidget* parent = nullptr);
};

} // namespace norvan
