/*
 * Checks and stores printers, assigns them to print targets, and decides where the paper of a
 * destination goes. Printers are catalogueConfigs rows of kind "printer"; each assignment is a
 * settings row whose JSON names a primary and a backup by printer id. Changes capture the session
 * first, then write the row and its audit entry in the same write scope. Archiving is refused
 * while an assignment names the printer, so assignments have to be changed before it. PaperRoutes
 * reads the same rows but remembers its answers for as long as the object lives.
 */
#include "data/printing/printer_operations.h"
#include "data/store/pairing_records.h"
#include "data/store/pos_store_internal.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/key_range.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"

#include <QHash>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace norvan {

namespace {

// The query in readAssignments repeats this text and its length, 14, as literals: change them
// together or saved assignments will no longer be found.
const QString kAssignPrefix = QStringLiteral("printerAssign.");

// Exact, case-sensitive match: "PDF" is not "pdf".
bool oneOf(const QString& value, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const char* a) { return value == QLatin1String(a); });
}

// Accepts the characters of an IPv4 address or a DNS name, up to the 253 characters such a name
// may have. A colon is refused, so "host:9100" fails; the port has its own field.
bool validHost(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    // The ranges are spelled out in ASCII because QChar's own letter test would also accept
    // accented letters.
    return std::all_of(host.cbegin(), host.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
               u == '-';
    });
}

// Writes an explicit null, so a saved assignment has both keys even when one printer is not
// chosen.
Json idOrNull(const std::optional<QString>& id) {
    return id ? Json(*id) : Json(nullptr);
}

// A stored assignment value; a value that is not an object of texts and nulls is a broken setting.
std::optional<QString> assignedId(const Json& value, const char* key) {
    // A missing key and a null mean the same: no printer chosen. Other types throw a runtime_error
    // instead of a PosException, which here carries the sentences meant for the employee.
    const auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error("printer assignment: an id is not text");
    return toQString(it->get<std::string>());
}

// Keyed by target id. One malformed value stops the whole read, and with it archiving, printerFor
// and the routes that need assignments.
QMap<QString, PrinterAssignment> readAssignments(SQLite::Database& db) {
    QMap<QString, PrinterAssignment> result;
    // Comparing the first 14 characters keeps the match case-sensitive and free of wildcards,
    // unlike SQLite's LIKE.
    const auto rows = sql::rows(
        db, "SELECT key, value FROM settings WHERE substr(key, 1, 14) = 'printerAssign.' ORDER BY key");
    for (const Row& row : rows) {
        const Json value = parseJson(rowText(row, "value"));
        if (!value.is_object())
            throw std::runtime_error("printer assignment: the value is not an object");
        // Cuts the prefix off, so "printerAssign.cocina" is stored under "cocina", the id callers
        // ask with.
        result.insert(rowText(row, "key").mid(kAssignPrefix.size()),
                      PrinterAssignment{assignedId(value, "primary"), assignedId(value, "backup")});
    }
    return result;
}

// Rebuilds the flat map fromConfig expects. The row's columns win: an id or name inside the data
// is skipped, so it cannot override them.
PrinterDevice deviceOfRow(const Row& row) {
    Json config = rowJsonObjectOr(row, "data");
    Json map = Json::object();
    map["id"] = rowText(row, "id");
    map["name"] = rowText(row, "name");
    for (auto& [key, value] : config.items()) {
        if (key != "id" && key != "name")
            map[key] = value;
    }
    return PrinterDevice::fromConfig(map);
}

// Archived printers are left out, so an assignment that points to one finds no device. Ordering by
// id after name keeps the list steady when names are equal.
QList<PrinterDevice> activePrinters(SQLite::Database& db) {
    QList<PrinterDevice> result;
    for (const Row& row : sql::rows(db, "SELECT id, name, data FROM catalogueConfigs "
                                        "WHERE kind = 'printer' AND active = 1 ORDER BY name, id"))
        result.append(deviceOfRow(row));
    return result;
}

QString idText(const std::optional<QString>& id) {
    return id.value_or(QStringLiteral("—"));
}

} // namespace

// --- PrinterOperations ---------------------------------------------------------------------------

void PrinterOperations::checkPrinter(const PrinterDevice& device) {
    // Checked first because later messages start with this name. Trimmed as savePrinterDevice
    // trims it, so a name of blanks counts as empty.
    const QString name = device.name().trimmed();
    if (name.isEmpty() || name.size() > 40)
        throw PosException(QStringLiteral("Pon un nombre a la impresora (hasta 40)."));
    if (!oneOf(device.mode(), {"escpos", "pdf"}) || !oneOf(device.connection(), {"network", "windows"}))
        throw PosException(QStringLiteral("Elige el modo y la conexión."));
    if (device.mode() == QLatin1String("pdf") && device.connection() != QLatin1String("windows"))
        throw PosException(platformSentence(PlatformSentence::pdfNeedsSystemPrinter));
    // Just the fields of the chosen connection are checked: a host left over on a system printer
    // does not block saving, nor does an empty queue name on a network one.
    if (device.network()) {
        if (!validHost(device.host().trimmed()))
            throw PosException(name + QStringLiteral(": escribe la IP de la impresora."));
        if (device.port() < 1 || device.port() > 65535)
            throw PosException(name + QStringLiteral(": puerto entre 1 y 65535 (suele ser 9100)."));
    } else if (device.windowsName().trimmed().isEmpty()) {
        throw PosException(platformSentence(PlatformSentence::chooseSystemPrinter).arg(name));
    }
    // The defaults of both widths fit these limits: 32 columns and 384 dots at 58 mm, 48 and 576
    // at 80 mm.
    if ((device.width() != 58 && device.width() != 80) || device.columns() < 16 || device.columns() > 80 ||
        device.dots() < 200 || device.dots() > 1000)
        throw PosException(name + QStringLiteral(": revisa el ancho, las columnas y los puntos."));
    // No number is valid. One that is given must fit a byte, 0 to 255.
    const auto number = device.codePageNumber();
    if (!oneOf(device.codePage(), {"cp858", "cp850", "wpc1252"}) ||
        (number && (*number < 0 || *number > 255)))
        throw PosException(name + QStringLiteral(": página de códigos no válida."));
    // Both ends are included and the range applies to the on and off times alike, so the defaults
    // of 100 and 200 ms pass.
    const auto inPulseRange = [](int ms) { return ms >= 10 && ms <= 510; };
    if (!oneOf(device.cut(), {"total", "parcial", "ninguno"}) ||
        (device.drawerPin() != 2 && device.drawerPin() != 5) || !inPulseRange(device.drawerOnMs()) ||
        !inPulseRange(device.drawerOffMs()) || device.copies() < 1 || device.copies() > 5)
        throw PosException(name + QStringLiteral(": revisa corte, cajón y copias."));
}

QList<PrinterDevice> PrinterOperations::printerDevices() {
    return activePrinters(internal(m_store).database());
}

QString PrinterOperations::savePrinterDevice(const PrinterDevice& device) {
    const CapturedSession owner = m_store.captureSession(true);
    // Runs before the write starts, so a bad field is reported without opening a transaction.
    checkPrinter(device);
    // An empty id means a new printer. A given id with no printer row is also inserted below,
    // under that same id.
    const QString id = device.id().isEmpty() ? newId() : device.id();
    const QString name = device.name().trimmed();
    m_store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Names are compared by search key, so two that differ only in what searchKey ignores
        // count as the same. The key is computed here, not in SQL, hence the loop. The printer's
        // own row is excluded so it can be saved again under its name, and an archived printer's
        // name is free to reuse.
        const QString key = searchKey(name);
        const auto others = sql::rows(
            db, "SELECT name FROM catalogueConfigs WHERE kind = 'printer' AND active = 1 AND id != ?", id);
        for (const Row& other : others) {
            if (searchKey(rowText(other, "name")) == key)
                throw PosException(QStringLiteral("Ya hay una impresora con ese nombre."));
        }
        const QString data = compactJson(device.toJson());
        // Tells three cases apart: no row, archived or active. The test below asks whether a value
        // exists, not whether it is zero: an archived row holds 0, which is still a value, and
        // goes on to the refusal.
        const auto active =
            sql::integer(db, "SELECT active FROM catalogueConfigs WHERE id = ? AND kind = 'printer'", id);
        if (!active) {
            sql::exec(
                db,
                "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, 'printer', ?, ?, 1)",
                id, name, data);
        } else if (*active != 1) {
            // Saving does not bring an archived printer back. This throw and the one for a
            // repeated name come before anything is written.
            throw PosException(QStringLiteral("Esa impresora está archivada."));
        } else {
            sql::exec(
                db,
                "UPDATE catalogueConfigs SET kind = 'printer', name = ?, data = ?, active = 1 WHERE id = ?",
                name, data, id);
        }
        scope.audit(QStringLiteral("printerSaved"), id, name + QStringLiteral(" · ") + device.summary());
    });
    return id;
}

void PrinterOperations::archivePrinterDevice(const QString& printerId) {
    const CapturedSession owner = m_store.captureSession(true);
    m_store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Read inside the write, so the check and the archiving work on the same state.
        const auto assignments = readAssignments(db);
        for (const PrinterAssignment& assignment : assignments) {
            // An empty optional does not equal an id, so targets without a printer do not get in
            // the way. A printer used merely as a backup blocks archiving too.
            if (assignment.primary == printerId || assignment.backup == printerId)
                throw PosException(
                    QStringLiteral("Quita antes esta impresora de lo que imprime (principal o respaldo)."));
        }
        // The row is kept and just marked inactive. The count of changed rows doubles as the
        // existence check: an unknown id, a row of another kind and a printer already archived all
        // change 0 rows and throw.
        if (sql::exec(
                db, "UPDATE catalogueConfigs SET active = 0 WHERE id = ? AND kind = 'printer' AND active = 1",
                printerId) == 0)
            throw PosException(QStringLiteral("Impresora no disponible."));
        scope.audit(QStringLiteral("printerArchived"), printerId, QStringLiteral("printer"));
    });
}

// The targets a printer can be assigned to; savePrinterAssignment refuses ids outside this list.
// The ticket target comes first and is the one entry that is not a destination.
QList<PrintTarget> PrinterOperations::printTargets() {
    QList<PrintTarget> targets{{QStringLiteral("ticket"), QStringLiteral("Tickets, pre-cuentas y facturas")}};
    auto& db = internal(m_store).database();
    // Looks for a row whether active or not. An archived "cocina" therefore drops out of the list
    // completely instead of returning under its built-in name.
    const auto stored = [&db](const char* id) {
        return sql::integer(db, "SELECT 1 FROM catalogueConfigs WHERE kind = 'destination' AND id = ?", id)
            .has_value();
    };
    const QString prefix = QStringLiteral("Comandas · ");
    // The catalogue lists the built-in destinations first while they have no row of their own.
    if (!stored("cocina"))
        targets.append({QStringLiteral("cocina"), prefix + QStringLiteral("Cocina")});
    if (!stored("barra"))
        targets.append({QStringLiteral("barra"), prefix + QStringLiteral("Barra")});
    // A built-in destination that has an active row appears here, under the name in that row.
    for (const Row& row : sql::rows(db, "SELECT id, name FROM catalogueConfigs "
                                        "WHERE kind = 'destination' AND active = 1 ORDER BY name, id"))
        targets.append({rowText(row, "id"), prefix + rowText(row, "name")});
    return targets;
}

void PrinterOperations::savePrinterAssignment(const QString& targetId, const std::optional<QString>& primary,
                                              const std::optional<QString>& backup) {
    const CapturedSession owner = m_store.captureSession(true);
    const auto targets = printTargets();
    if (std::none_of(targets.cbegin(), targets.cend(),
                     [&](const PrintTarget& t) { return t.id == targetId; }))
        throw PosException(QStringLiteral("Destino de impresión desconocido."));
    // Both printers may be none, which clears the assignment. A backup alone is refused, since
    // printerFor returns nothing without a primary.
    if (primary && backup && *primary == *backup)
        throw PosException(QStringLiteral("El respaldo debe ser otra impresora."));
    if (backup && !primary)
        throw PosException(QStringLiteral("Elige antes la impresora principal."));
    // Each printer chosen must exist and be active; a none is skipped, so clearing passes.
    for (const auto& id : {primary, backup}) {
        if (id && !sql::integer(
                      internal(m_store).database(),
                      "SELECT 1 FROM catalogueConfigs WHERE id = ? AND kind = 'printer' AND active = 1", *id))
            throw PosException(QStringLiteral("Impresora no disponible."));
    }
    // Two pairs that each start with a text make nlohmann's Json build an object, not an array.
    // readAssignments throws on anything but an object.
    const Json value{{"primary", idOrNull(primary)}, {"backup", idOrNull(backup)}};
    m_store.write(ownerWrite(owner, false), [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Replaces the target's previous row. A cleared assignment stays as a row with two nulls,
        // which reads back as no primary.
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", kAssignPrefix + targetId,
                  compactJson(value));
        scope.audit(QStringLiteral("printerAssigned"), targetId,
                    QStringLiteral("Principal ") + idText(primary) + QStringLiteral(" · respaldo ") +
                        idText(backup));
    });
}

QMap<QString, PrinterAssignment> PrinterOperations::printerAssignments() {
    return readAssignments(internal(m_store).database());
}

// Two kinds of absence: the result is none when the target has no primary assigned, but when the
// assigned printer is not active the result exists with that member empty. Callers have to check
// the members as well.
std::optional<TargetPrinters> PrinterOperations::printerFor(const QString& targetId) {
    const auto assignments = printerAssignments();
    const auto found = assignments.constFind(targetId);
    if (found == assignments.constEnd() || !found->primary)
        return std::nullopt;
    QHash<QString, PrinterDevice> byId;
    for (const PrinterDevice& device : printerDevices())
        byId.insert(device.id(), device);
    // Turns an id into its device, giving none for an id that is unset or not among the active
    // printers.
    const auto lookup = [&byId](const std::optional<QString>& id) -> std::optional<PrinterDevice> {
        if (!id)
            return std::nullopt;
        const auto it = byId.constFind(*id);
        if (it == byId.constEnd())
            return std::nullopt;
        return *it;
    };
    return TargetPrinters{lookup(found->primary), lookup(found->backup)};
}

// Reads a separate set of settings, with one key per value, instead of the assignment JSON.
// PaperRoutes::hasPrinter still accepts the same "printer_" key. The width is stored as text, and
// anything but "58" gives 80.
OldTargetPrinters PrinterOperations::oldTargetPrinters(const QString& targetId) {
    OldTargetPrinters old;
    old.printer = m_store.setting(QStringLiteral("printer_") + targetId);
    old.backup = m_store.setting(QStringLiteral("printer_backup_") + targetId);
    old.width = m_store.setting(QStringLiteral("printer_width_") + targetId) == QLatin1String("58") ? 58 : 80;
    return old;
}

// --- PaperRoutes ---------------------------------------------------------------------------------

PaperRoute PaperRoutes::of(const QString& destination) {
    // A destination is decided once per object. Settings, printers or screens changed afterwards
    // go unnoticed, so use a new PaperRoutes to see them.
    if (const auto known = m_decided.constFind(destination); known != m_decided.constEnd())
        return *known;
    const bool preparation = PrintTarget::preparation(destination);
    // Loaded for preparation alone, and at most once. The condition below dereferences it after
    // testing for preparation, so keep that order.
    if (preparation && !m_printing)
        m_printing = TpvOperations(m_store).tpvBool(option::imprimirComandas);
    PaperRoute route = PaperRoute::none;
    // A printer wins over a kitchen screen. With comanda printing off, "cocina" skips its printer
    // and goes to a live kitchen screen, or to none if there is none; "ticket" does not depend on
    // that option.
    if ((!preparation || *m_printing) && hasPrinter(destination)) {
        route = PaperRoute::printer;
    } else if (preparation) {
        if (!m_kitchenScreen) {
            // Set before the scan so that finding no screen is remembered too, and later
            // destinations do not scan again.
            m_kitchenScreen = false;
            // Reads the pairing records as a half-open key range, from the prefix up to its end
            // key.
            for (const Row& row : sql::rows(internal(m_store).database(),
                                            "SELECT value FROM settings WHERE key >= ? AND key < ?",
                                            pairing::kPrefix, keyRangeEnd(pairing::kPrefix))) {
                const Json record = parseJson(rowText(row, "value"));
                // The object test comes first because value() throws on other types. A record
                // without a kind compares as null and does not match, and a pairing that is no
                // longer live does not count.
                if (record.is_object() && record.value("kind", Json()) == "kitchen" && pairing::live(record))
                    m_kitchenScreen = true;
            }
        }
        if (*m_kitchenScreen)
            route = PaperRoute::kitchenScreen;
    }
    m_decided.insert(destination, route);
    return route;
}

bool PaperRoutes::hasPrinter(const QString& destination) {
    // Assignments and active printers are loaded together under this one test, so the set may be
    // dereferenced below whenever the assignments are present.
    if (!m_assignments) {
        SQLite::Database& db = internal(m_store).database();
        m_assignments = readAssignments(db);
        m_activePrinters.emplace();
        for (const Row& row :
             sql::rows(db, "SELECT id FROM catalogueConfigs WHERE kind = 'printer' AND active = 1"))
            m_activePrinters->insert(rowText(row, "id"));
    }
    // The primary alone decides: an active backup behind an inactive primary does not count as
    // having a printer here.
    const auto assigned = m_assignments->constFind(destination);
    if (assigned != m_assignments->constEnd() && assigned->primary &&
        m_activePrinters->contains(*assigned->primary))
        return true;
    // Falls back to the older setting, also when an assignment exists but has no active primary.
    // Clearing an assignment thus leaves the destination with a printer while that setting holds
    // text.
    return !m_store.setting(QStringLiteral("printer_") + destination).isEmpty();
}

} // namespace norvan
