#pragma once

#include "data/printing/printer_device.h"
#include "domain/employee.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

namespace norvan {

class PosPrintService;
class PosStore;
class Prompts;

// The guided start-up without widgets: six steps whose marks live in the settings, the data each
// step shows, and the actions run one at a time.
class SetupWizardModel : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<QCoro::Task<void>()>;
    struct Openers {
        Opener printers;
        Opener import;
        Opener floor;
        Opener permissions;
        Opener tariffs;
        // The menu by hand, for a bar without another program to import from: a first family
        // when there is none, then a new article.
        Opener catalogue;
    };

    SetupWizardModel(PosStore& store, PosPrintService& printer, Prompts& prompts, Openers openers,
                     QObject* parent = nullptr);

    // The business fields of the first step, by settings key, in their order.
    static const QStringList& businessKeys();
    const Openers& openers() const { return m_openers; }
    PosStore& store() const { return m_store; }

    // Reads everything again; the first load also fills the business fields and picks the first
    // step without a mark.
    void load(bool first);
    int current() const { return m_current; }
    QString currentKey() const;
    // "hecho", "saltado" or "" for each step key.
    const QHash<QString, QString>& states() const { return m_states; }
    const QList<PrinterDevice>& printers() const { return m_printers; }
    const QList<Employee>& employees() const { return m_employees; }
    qint64 productCount() const { return m_products; }
    qint64 zoneCount() const { return m_zones; }
    qint64 tableCount() const { return m_tables; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& notice() const { return m_notice; }
    bool closed() const { return m_closed; }
    QString field(const QString& key) const { return m_fields.value(key); }
    void setField(const QString& key, const QString& text) { m_fields.insert(key, text); }

    // "Terminar más tarde": no longer offered at each start. A failure only means it is offered
    // again.
    void putAside();
    void select(int index);
    void previous();
    // "Hecho · siguiente" ("hecho") and "Saltar este paso" ("saltado").
    QCoro::Task<void> finish(QString state);
    QCoro::Task<void> useOnePrinter();
    QCoro::Task<void> testDrawer(QString printerId);
    QCoro::Task<void> setOption(QString key, bool on);
    QCoro::Task<void> addEmployee();
    // One of the openers, as the run wrapper takes it.
    QCoro::Task<void> open(Opener opener);
    // The drawer test's notice for a pulse result.
    static QString drawerNotice(const QString& result);

Q_SIGNALS:
    void changed();

private:
    using Action = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> run(Action action);

    PosStore& m_store;
    PosPrintService& m_printer;
    Prompts& m_prompts;
    Openers m_openers;
    int m_current = 0;
    QHash<QString, QString> m_states;
    QList<PrinterDevice> m_printers;
    QList<Employee> m_employees;
    qint64 m_products = 0;
    qint64 m_zones = 0;
    qint64 m_tables = 0;
    bool m_busy = false;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QHash<QString, QString> m_fields;
};

} // namespace norvan
