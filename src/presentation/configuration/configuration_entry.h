#pragma once

#include "data/settings/tpv_options.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace norvan {

// What an entry's icon means; the hub draws each meaning with one of the bundled symbols.
enum class ConfigurationIcon {
    shopFront,
    till,
    payments,
    people,
    devices,
    printer,
    menuBook,
    cloud,
    document,
    clock,
    shield,
    personAdd,
    pinField,
    lockClock,
    priceTag,
    download,
    table,
    dashboard,
    cutlery,
    designTools,
    numberedList,
    upload,
    restore,
    installUpdate,
    checklist,
    mortarboard,
    history,
    diagnostics
};

// One place of the configuration: a page shown inside the hub, or an action that leaves it.
struct ConfigurationEntry {
    using Page = std::function<QWidget*(QWidget* parent)>;
    using Action = std::function<QCoro::Task<void>()>;

    QString id;
    QString group;
    QString title;
    QString subtitle;
    QString keywords;
    ConfigurationIcon icon = ConfigurationIcon::shopFront;
    Page page;
    Action action;
    bool locked = false; // an owner entry seen by a manager: opens the administration sign-in
    bool option = false; // a single terminal option, found by search only

    // Relevance for a text it matches; stop words count here.
    int score(const QString& text) const;
};

struct ConfigurationGroup {
    QString title;
    QString subtitle;
    ConfigurationIcon icon;
};

// The eight groups in the order of their buttons.
const QList<ConfigurationGroup>& configurationGroups();
const ConfigurationGroup* findConfigurationGroup(const QString& title);
// The icon of a fixed entry id; none for ids without their own icon.
std::optional<ConfigurationIcon> configurationIcon(const QString& id);
// The fixed shortcut buttons' names and their terminal option keys, in the bar's order.
const QList<std::pair<QString, QString>>& fixedButtonOptions();
// The group whose page lists an option.
QString configurationGroupFor(const TpvOption& option);

// The entry is a result for the text: every significant word hits it. The actions catalogue
// filters with it too, on entries it builds from its actions.
bool matches(const ConfigurationEntry& entry, const QString& text);
// Words that do not narrow a search: "cambiar pin" finds what "pin" finds.
const QStringList& configurationStopWords();
// The matching entries, unlocked before locked, then by score, then in list order.
QList<ConfigurationEntry> rankConfiguration(const QList<ConfigurationEntry>& entries, const QString& text);

} // namespace norvan
