#pragma once

#include "domain/clock.h"
#include "domain/json.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class PdaServer;
class PosStore;

// What the pairing page shows: the device's label and the text of its private QR.
struct PdaPairingView {
    QString label;
    QString pairingText;
    bool kitchen = false;
};

// One entry of the assignment drop-down: the shown name and the employee id (empty: ask).
struct PdaEmployeeChoice {
    QString name;
    QString id;
};

// The assignment dialog of a waiter handheld.
struct PdaAssignmentRequest {
    QString label;
    QList<PdaEmployeeChoice> employees; // the active ones, by shown name
    std::optional<QString> employee;
    bool automatic = false;

    // "Preguntar al entrar", then an entry for a stored employee who is no longer active (so the
    // dialog shows what is stored until another choice), then the active employees.
    QList<PdaEmployeeChoice> choices() const;
    int currentChoice() const;
};

struct PdaAssignment {
    std::optional<QString> employee;
    bool automatic = false;
};

// A line of the page with the colour it is drawn in.
struct PdaColouredText {
    QString text;
    QColor colour;
};

// The handhelds page without widgets: the server switch, the automatic start, the link of a new
// device and the list of linked ones. Every action that changes data or the server goes through
// `run`, one at a time; the server's own state is read live at every redraw, never copied.
class PdaPageModel : public QObject {
    Q_OBJECT

public:
    // The IPv4 addresses of this computer's interfaces that are up, in listing order.
    using AddressLister = std::function<QStringList()>;
    struct Dialogs {
        // Opens the pairing page full screen and resolves when it has closed.
        std::function<QCoro::Task<void>(PdaPairingView view)> pairing;
        // Resolves with the answer of "Guardar", or none for "Cancelar".
        std::function<QCoro::Task<std::optional<PdaAssignment>>(PdaAssignmentRequest request)> assignment;
        // The revocation question: true for "Retirar enlace".
        std::function<QCoro::Task<bool>(QString label)> confirmRevoke;
    };
    struct Options {
        AddressLister addresses;     // none: the system's interfaces
        bool testLoopback = false;   // tests let the server listen on 127.0.0.1
        Clock clock = systemClock(); // "Conectado" and the last connection's time
        Dialogs dialogs;
    };

    static const QString waiterKind;
    static const QString kitchenKind;
    static const QStringList troubleshootingLines;

    PdaPageModel(PosStore& store, PdaServer& server, std::function<void()> onChange, Options options,
                 QObject* parent = nullptr);

    // The port field as a whole number: up to five ASCII digits, blanks around them ignored; else −1.
    static int readPort(const QString& text);
    static QString downloadLink(bool kitchen);
    static QString appName(bool kitchen);
    // Members of a pairing record, read leniently: a missing or mistyped member is empty or false.
    static QString recordText(const Json& record, const char* key);
    static bool recordFlag(const Json& record, const char* key);
    static bool kitchenRecord(const Json& record) { return recordText(record, "kind") == kitchenKind; }
    // The record's description line.
    QString description(const Json& record) const;
    PdaColouredText connection(const Json& record) const;

    PdaServer& server() const { return m_server; }
    bool running() const;
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString>& error() const { return m_error; }
    const QStringList& addresses() const { return m_addresses; }
    const std::optional<QString>& selectedAddress() const { return m_selected; }
    void selectAddress(const QString& address);
    const QString& portText() const { return m_port; }
    void setPortText(const QString& text) { m_port = text; }
    const QString& label() const { return m_label; }
    void setLabel(const QString& text) { m_label = text; }
    const QString& kind() const { return m_kind; }
    // Also puts the kind's first name in the label field, whatever had been typed.
    void setKind(const QString& kind);
    bool automaticStart() const { return m_automaticStart; }
    const QList<Json>& devices() const { return m_devices; }
    QString employeeName(const QString& id) const;

    // Texts and enabled states of step 2 and step 3.
    QString statusText() const;
    QString powerText() const;
    bool powerEnabled() const;
    bool automaticStartEnabled() const;
    std::optional<QString> startupStatus() const;
    bool createEnabled() const;
    QString linkHint() const;
    bool showQrEnabled() const { return !m_busy && running(); }

    // Refreshes the addresses, the devices, the employee names and the automatic-start setting;
    // never throws: a failure is the page's error and the rest stays as it was.
    void load();
    // Runs one action at a time: busy, the action, then a reload and the change callback after a
    // success only; a failure becomes the error.
    using Action = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> run(Action action);

    // The actions of the page's controls.
    QCoro::Task<void> power();
    QCoro::Task<void> setAutomaticStart(bool on);
    QCoro::Task<void> saveStartup();
    QCoro::Task<void> createLink();
    QCoro::Task<void> showPairingOf(QString deviceId, QString label);
    QCoro::Task<void> configureDevice(Json record);
    QCoro::Task<void> revoke(Json record);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> showPairing(QString deviceId, QString label);
    QCoro::Task<void> assign(Json record);
    QString savedAddress() const;
    int savedPort() const;

    PosStore& m_store;
    PdaServer& m_server;
    std::function<void()> m_onChange;
    Options m_options;
    QString m_label = QStringLiteral("Comandero 1");
    QString m_kind = waiterKind;
    QString m_port = QStringLiteral("8787");
    QStringList m_addresses;
    std::optional<QString> m_selected;
    QList<Json> m_devices;
    QHash<QString, QString> m_employeeNames;
    bool m_automaticStart = false;
    bool m_loaded = false;
    bool m_busy = false;
    std::optional<QString> m_error;
};

} // namespace norvan
