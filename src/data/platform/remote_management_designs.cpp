/*
 * Applies a remote change to ticket designs, the preparation-ticket template and the logo, each
 * stored as text in the settings table. Designs are written one by one as they are checked, so a
 * refusal on a later part can follow earlier writes and the caller has to roll those back. The
 * Wi-Fi password is merged in from the stored design before that design is overwritten.
 */
#include "data/platform/remote_fields.h"
#include "data/platform/remote_management_internal.h"
#include "data/printing/ticket_designs_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "domain/ticket_design.h"

#include <QByteArray>

namespace norvan {

namespace {

// 100 × 1024 bytes, measured on the decoded image; the base64 text for that size is 136,536
// characters long.
constexpr qsizetype kRemoteLogoMaximum = 102'400;

[[noreturn]] void refuseMalformedDesign() {
    throw FormatError(QStringLiteral("Datos remotos no válidos; no se ha guardado el cambio."));
}

void writeDesignSetting(SQLite::Database& db, const QString& key, const QString& value) {
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
}

// The Wi-Fi password stored for the kind: it never travels, so a remote Wi-Fi code keeps it.
QString storedWifiPassword(SQLite::Database& db, const QString& kind) {
    // Must run before the new design is saved, since it reads the row about to be replaced. Nested
    // remoteField calls turn a missing or malformed "qr" into null, which ends as an empty
    // password.
    const auto text =
        sql::text(db, "SELECT value FROM settings WHERE key = ?", QStringLiteral("tpv.design.") + kind);
    const Json stored = text ? parseJson(*text) : ticketDesignDefaults(kind);
    const std::optional<QString> password = remoteText(remoteField(remoteField(stored, "qr"), "password"));
    return password.value_or(QString());
}

} // namespace

void RemoteManagementInternal::applyTicketDesigns(SQLite::Database& transaction, const Json& patch) {
    RemoteManagement::remoteObject(patch, {"designs", "comanda", "logo"}, {"designs"});
    RemoteManagement::remoteObject(patch["designs"], {"ticket", "preticket", "factura"}, {});

    for (const auto& [key, sent] : patch["designs"].items()) {
        const QString kind = toQString(key);
        if (!sent.is_object())
            refuseMalformedDesign();
        // The patch is const, so the password is added to a copy.
        Json design = sent;
        if (const auto qr = design.find("qr"); qr != design.end() && qr->is_object()) {
            // The mere presence of the key is refused, even with an empty value.
            if (qr->contains("password"))
                refuse("La contraseña wifi solo se configura localmente.");
            if (qr->value("type", Json()) == "wifi")
                (*qr)["password"] = storedWifiPassword(transaction, kind);
        }
        const Json normalized = normalizeTicketDesign(kind, design);
        writeDesignSetting(transaction, QStringLiteral("tpv.design.") + kind, compactJson(normalized));
        if (kind == QLatin1String("ticket"))
            TicketDesignsInternal(m_store).writeTicketTemplateMirror(transaction, normalized);
    }

    if (patch.contains("comanda"))
        writeDesignSetting(transaction, QStringLiteral("tpv.comandaTemplate"),
                           compactJson(TpvOperations::validTemplate(patch["comanda"])));

    // An absent "logo" leaves the stored one alone, whereas an explicit null deletes it.
    if (!patch.contains("logo"))
        return;
    const Json& logo = patch["logo"];
    // Cleared ahead of the branches so that removal and replacement are both covered.
    m_store.caches().ticketLogoText.reset();
    m_store.caches().frozenDesignIds.clear();
    if (logo.is_null()) {
        sql::exec(transaction, "DELETE FROM settings WHERE key = 'ticketLogo'");
        return;
    }
    // Standard base64 with its padding: the length is a multiple of four.
    const std::optional<QString> text = remoteText(logo);
    if (!text || text->size() % 4 != 0)
        refuseMalformedDesign();
    const auto decoded =
        QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        refuseMalformedDesign();
    TicketDesignsInternal::checkLogo(decoded.decoded);
    if (decoded.decoded.size() > kRemoteLogoMaximum)
        refuse("Logo remoto hasta 100 KB.");
    // The base64 text is kept as received; the decoded bytes serve only for the checks. The
    // exported logoHash is computed from this same text.
    writeDesignSetting(transaction, QStringLiteral("ticketLogo"), *text);
}

} // namespace norvan
