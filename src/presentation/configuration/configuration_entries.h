#pragma once

#include "domain/employee.h"
#include "presentation/configuration/configuration_entry.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

// The session as the entry list needs it.
struct ConfigurationContext {
    std::optional<Employee> employee;
    bool service = false;
    bool ownerAsManager = false;
    bool publicDemo = false;
    bool training = false;
    bool manager = false;
    bool cashAccess = false;
    std::function<bool(const QString& permission)> can;
};

// The terminal options page an entry shows: the sections it lists, the option rows (none: only
// the sections' extra blocks) and a note above.
struct TpvPageRequest {
    QStringList sections;
    QStringList keys;
    bool showExtras = false;
    QString note;
};

// Where the entries lead; the main screen fills these in.
struct ConfigurationTargets {
    // The action of a fixed entry id.
    std::function<QCoro::Task<void>(QString id)> action;
    // The business settings panel of one kind ("business", "documents", "lock", …).
    std::function<QWidget*(QString kind, QWidget* parent)> business;
    std::function<QWidget*(TpvPageRequest request, QWidget* parent)> options;
    // The sign-in with a full PIN that a locked entry opens.
    std::function<QCoro::Task<void>()> adminLogin;
};

// The ordered entry list for the signed-in employee; the owner's block shows locked to a manager
// and is absent for anyone else.
QList<ConfigurationEntry> configurationEntries(const ConfigurationContext& context,
                                               const ConfigurationTargets& targets);

} // namespace norvan
