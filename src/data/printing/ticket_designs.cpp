/*
 * Stores the look of printed documents as settings rows: one design per kind, the business texts
 * and the logo as Base64. Both saves take the same path: capture the owner's session, check and
 * normalise the input, write it with its audit entries in one store write, then reload the
 * terminal options. The checks stand before the write, so a refusal from them leaves nothing half
 * saved. A receipt design written here also refreshes the older template setting. The reading side
 * decodes the logo, puts defaults in place of blank business texts and turns an open account into
 * pre-bill JSON.
 */
#include "data/printing/ticket_designs.h"
#include "data/printing/ticket_designs_internal.h"

#include "data/documents/current_designs.h"
#include "data/documents/document_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/settings/tpv_templates.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "data/store/write_scope.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"
#include "domain/receipt_tax_groups.h"
#include "domain/ticket_design.h"

namespace norvan {

namespace {

// `key` is the settings key itself, `label` opens the length refusal shown to the user, and
// `maximum` counts QString code units after trimming.
struct BusinessField {
    const char* key;
    const char* label;
    int maximum;
};

// Also the list of what the designer may edit: a key without a row here is refused, so no other
// setting can be overwritten through `DesignerChanges::business`.
const BusinessField kBusinessFields[] = {
    {"businessName", "Nombre comercial", 80},  {"businessTaxId", "NIF", 30},
    {"businessAddress", "Dirección", 120},     {"businessPhone", "Teléfono", 30},
    {"businessFooter", "Mensaje de pie", 200},
};

// Measured on the image bytes, before encoding: 300 * 1024 = 307200 bytes become 409600 characters
// of Base64 in the settings row.
constexpr qsizetype kLogoMaximum = 300 * 1024;

const BusinessField* businessField(const QString& key) {
    for (const BusinessField& field : kBusinessFields) {
        if (key == QLatin1String(field.key))
            return &field;
    }
    return nullptr;
}

// Runs in the caller's transaction and leaves no audit entry; the callers add their own, or none
// for the template mirror.
void writeSetting(SQLite::Database& db, const QString& key, const QString& value) {
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
}

// Expects a design already normalised. The design, its mirror and the audit entry share the
// scope's transaction, so the two stored forms of a receipt design change together; other kinds
// have no mirror.
void writeTicketDesign(PosStore& store, WriteScope& scope, const QString& kind, const Json& design) {
    writeSetting(scope.db(), QStringLiteral("tpv.design.") + kind, compactJson(design));
    if (kind == QLatin1String("ticket"))
        TicketDesignsInternal(store).writeTicketTemplateMirror(scope.db(), design);
    scope.audit(QStringLiteral("ticketDesignSaved"), kind,
                QStringLiteral("Diseño de ") + ticketDesignLabel(kind).toLower());
}

void writeLogo(PosStore& store, WriteScope& scope, const std::optional<QByteArray>& logo) {
    // Both caches are dropped whether the logo is replaced or removed, so that neither keeps
    // serving what it held for the previous one.
    store.caches().ticketLogoText.reset();
    store.caches().frozenDesignIds.clear();
    if (logo) {
        writeSetting(scope.db(), QStringLiteral("ticketLogo"), QString::fromLatin1(logo->toBase64()));
        // Whole kilobytes, rounded down: 2047 bytes are audited as 1 KB.
        scope.audit(QStringLiteral("ticketLogoChanged"), QStringLiteral("ticketLogo"),
                    QStringLiteral("Logo de ") + QString::number(logo->size() / 1024) +
                        QStringLiteral(" KB"));
    } else {
        sql::exec(scope.db(), "DELETE FROM settings WHERE key = 'ticketLogo'");
        scope.audit(QStringLiteral("ticketLogoChanged"), QStringLiteral("ticketLogo"),
                    QStringLiteral("Logo quitado"));
    }
}

} // namespace

Json TicketDesigns::ticketDesign(const QString& kind) const {
    return CurrentDesigns(m_store).currentDesign(kind).first;
}

void TicketDesigns::saveTicketDesign(const Json& design) {
    const CapturedSession owner = m_store.captureSession(true);
    const QString kind = QStringLiteral("ticket");
    // Normalised before the write opens, so a design that is refused never starts a transaction.
    const Json normalized = normalizeTicketDesign(kind, design);
    m_store.write(ownerWrite(owner, false),
                  [&](WriteScope& scope) { writeTicketDesign(m_store, scope, kind, normalized); });
    TpvOperations(m_store).loadTpvConfig();
}

void TicketDesigns::saveDesignerChanges(const DesignerChanges& changes) {
    const CapturedSession owner = m_store.captureSession(true);

    QList<std::pair<QString, QString>> business;
    for (const auto& [key, value] : changes.business) {
        const BusinessField* field = businessField(key);
        // An unknown key stops the whole save instead of being skipped.
        if (!field)
            throw PosException(QStringLiteral("Dato no editable: ") + key + QStringLiteral("."));
        // Trimmed before it is measured, and stored trimmed: spaces at the ends neither count
        // towards the maximum nor reach the paper.
        const QString text = value.trimmed();
        if (text.size() > field->maximum)
            throw PosException(QString::fromUtf8(field->label) + QStringLiteral(": máximo ") +
                               QString::number(field->maximum) + QStringLiteral(" caracteres."));
        // The name alone is compulsory; the other texts may be saved blank.
        if (key == QLatin1String("businessName") && text.isEmpty())
            throw PosException(QStringLiteral("Escribe el nombre comercial."));
        business.append({key, text});
    }
    // A logo without `logoChanged` is ignored, and a removal (`logoChanged` with no logo) has no
    // bytes to check.
    const bool logoGiven = changes.logoChanged && changes.logo.has_value();
    if (logoGiven)
        TicketDesignsInternal::checkLogo(*changes.logo);
    QList<std::pair<QString, Json>> designs;
    for (const auto& [key, design] : changes.designs.items()) {
        const QString kind = toQString(key);
        // Several designs may come in one save, so the refusal is rethrown with the kind's label
        // in front; a kind that has no label is named by its key.
        try {
            designs.append({kind, normalizeTicketDesign(kind, design)});
        } catch (const PosException& refusal) {
            const QString label = ticketDesignLabel(kind);
            throw PosException((label.isEmpty() ? kind : label) + QStringLiteral(": ") + refusal.message());
        }
    }
    std::optional<Json> comanda;
    if (changes.comanda)
        comanda = TpvOperations::validTemplate(*changes.comanda);
    // With nothing to save there is no transaction, audit entry or reload, though the owner's
    // session has already been asked for.
    if (business.isEmpty() && !changes.logoChanged && designs.isEmpty() && !comanda)
        return;

    WriteRules rules = ownerWrite(owner, false);
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Revisa el diseño y vuelve a guardar.");
    m_store.write(rules, [&](WriteScope& scope) {
        for (const auto& [key, value] : business) {
            writeSetting(scope.db(), key, value);
            // The audit names the key alone; the new text is not recorded.
            scope.audit(QStringLiteral("settingChanged"), key);
        }
        if (changes.logoChanged)
            writeLogo(m_store, scope, changes.logo);
        for (const auto& [kind, design] : designs)
            writeTicketDesign(m_store, scope, kind, design);
        if (comanda) {
            writeSetting(scope.db(), QStringLiteral("tpv.comandaTemplate"), compactJson(*comanda));
            scope.audit(QStringLiteral("tpvOptionChanged"), QStringLiteral("comandaTemplate"),
                        QStringLiteral("Plantilla comanda"));
        }
    });
    // Comes after the write because the current designs are served from the loaded options, which
    // would otherwise still hold the old ones.
    TpvOperations(m_store).loadTpvConfig();
}

std::optional<QByteArray> TicketDesigns::ticketLogo() {
    const QString text = m_store.setting(QStringLiteral("ticketLogo"));
    if (text.isEmpty())
        return std::nullopt;
    // Qt's default decoding skips invalid characters and would return a damaged image; aborting
    // turns a corrupt text into no logo.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

Json TicketDesigns::businessFields() {
    // A setting stored blank gets the fallback just as a missing one does, so clearing the footer
    // brings back the default sentence.
    const auto read = [&](const char* key, const char* fallback) {
        const QString value = m_store.setting(QString::fromLatin1(key));
        return value.isEmpty() ? QString::fromUtf8(fallback) : value;
    };
    Json fields = Json::object();
    fields["business"] = read("businessName", "Mi establecimiento");
    fields["businessTaxId"] = read("businessTaxId", "FICTICIO");
    fields["businessAddress"] = read("businessAddress", "");
    fields["businessPhone"] = read("businessPhone", "");
    fields["businessFooter"] = read("businessFooter", "Gracias por su visita");
    return fields;
}

Json TicketDesigns::preBillSnapshot(const QString& orderId) {
    const Employee employee = m_store.requireActor();
    const auto account = m_store.order(orderId);
    if (!account)
        throw PosException(QStringLiteral("Cuenta no encontrada."));
    // Read once, so the mode and its legend in the snapshot always agree.
    const QString mode = DocumentOperations(m_store).documentMode();

    // The business fields are the base object; the account's members are added beside them.
    Json snapshot = businessFields();
    snapshot["documentMode"] = mode;
    snapshot["legend"] = DocumentOperations::documentLegendFor(mode);
    snapshot["createdAt"] = instantText(m_store.timeSource()());
    snapshot["label"] = account->label;
    // Who served the account, not who happens to print its bill.
    snapshot["employee"] = sql::text(internal(m_store).database(),
                                     "SELECT e.name FROM orders o JOIN employees e ON e.id = o.employeeId "
                                     "WHERE o.id = ?",
                                     orderId)
                               .value_or(employee.name);
    snapshot["guests"] = account->guests;
    snapshot["notes"] = Json::array();
    for (const QString& note : account->notes)
        snapshot["notes"].push_back(note);
    snapshot["itemCount"] = account->itemCount();
    Json lines = Json::array();
    for (const OrderLine& line : account->lines) {
        // Voided lines are not listed. The totals, item count and tax groups are taken from the
        // account, not from this filtered list.
        if (line.voided)
            continue;
        lines.push_back(Json{{"name", line.name},
                             {"quantity", line.quantity},
                             {"unitCents", line.unitCents},
                             {"total", line.total()},
                             {"vat", line.vat},
                             {"note", line.note},
                             {"details", line.details},
                             {"discount", line.discount}});
    }
    snapshot["lines"] = std::move(lines);
    // One product's rounds print as one line, as on the receipt that follows.
    snapshot["groupLines"] = TpvOperations(m_store).tpvBool(option::agruparCantidad);
    snapshot["taxGroups"] = receiptTaxGroups(account->lines);
    snapshot["total"] = account->total();
    snapshot["paid"] = account->paid;
    snapshot["pending"] = account->pending();
    return snapshot;
}

void TicketDesignsInternal::checkLogo(const QByteArray& logo) {
    const auto starts = [&](std::initializer_list<unsigned char> bytes) {
        qsizetype at = 0;
        for (unsigned char byte : bytes) {
            // `char` may be signed: without the cast, 0x89 would be read as -119 and never equal
            // 137.
            if (static_cast<unsigned char>(logo.at(at++)) != byte)
                return false;
        }
        return true;
    };
    // The size is tested first, so `at()` stays within the array; an empty or very short logo
    // fails both tests and is refused as not an image.
    const bool png = logo.size() > 8 && starts({0x89, 0x50, 0x4E, 0x47});
    const bool jpeg = logo.size() > 3 && starts({0xFF, 0xD8, 0xFF});
    if (!png && !jpeg)
        throw PosException(QStringLiteral("El logo debe ser una imagen PNG o JPG."));
    // Exactly 307200 bytes still pass.
    if (logo.size() > kLogoMaximum)
        throw PosException(
            QStringLiteral("El logo pesa más de 300 KB. Redúcelo (unos 600 px de ancho bastan)."));
}

// The mirror keeps older readers in step; its extra header line now lives in the design.
void TicketDesignsInternal::writeTicketTemplateMirror(SQLite::Database& transaction, const Json& design) {
    // Built in layers, the later winning: defaults, then what is stored, then the design. A stored
    // value that is not an object is passed over and the defaults stand.
    Json mirror = ticketTemplateDefaults();
    const Json stored =
        parseJson(sql::text(transaction, "SELECT value FROM settings WHERE key = 'tpv.ticketTemplate'")
                      .value_or(QString()));
    if (stored.is_object()) {
        for (const auto& [key, value] : stored.items())
            mirror[key] = value;
    }
    // Must follow the stored keys, or an old flag would override the design's. The design has to
    // hold each of these keys, since a const lookup cannot create a missing one.
    for (const char* flag : kTemplateFlags)
        mirror[flag] = design[flag];
    mirror["fontSize"] = design["fontSize"];
    mirror["width"] = design["width"];
    mirror["headerExtra"] = "";
    writeSetting(transaction, QStringLiteral("tpv.ticketTemplate"), compactJson(mirror));
}

} // namespace norvan
