/*
 * Builds the header a document keeps from its issue, and stores the design it prints with under an
 * id computed from its content. documentHeader reads the business settings through the caller's
 * transaction and gets its designId from freezeDesign; documentDesign later turns that id back
 * into a design and logo bytes. freezeDesign shares the ids and the logo text it has already
 * worked out through the store's caches.
 */
#include "data/documents/document_header.h"
#include "data/documents/document_header_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/current_designs.h"
#include "data/documents/document_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"

#include <QCryptographicHash>

namespace norvan {

namespace {

std::optional<QString> setting(SQLite::Database& transaction, const char* key) {
    return sql::text(transaction, "SELECT value FROM settings WHERE key = ?", key);
}

} // namespace

QString nameWithFullStop(const QString& name) {
    return name.endsWith(QLatin1Char('.')) ? name : name + QLatin1Char('.');
}

Json documentHeader(PosStore& store, SQLite::Database& transaction, const QString& kind) {
    // Read once and used for both documentMode and legend, so the two cannot disagree within one
    // header.
    const QString mode = DocumentOperationsInternal(store).documentMode(transaction);
    QString footer = setting(transaction, "businessFooter").value_or(QStringLiteral("Gracias"));
    // Footers stored by the old test mode carried the mode; the legend says it now.
    if (footer == QStringLiteral("Gracias · PRUEBAS"))
        footer = QStringLiteral("Gracias");

    Json header = jsonObject(10);
    header["business"] = setting(transaction, "businessName").value_or(QStringLiteral("Mi establecimiento"));
    header["businessTaxId"] = setting(transaction, "businessTaxId").value_or(QStringLiteral("FICTICIO"));
    header["businessAddress"] = setting(transaction, "businessAddress").value_or(QString());
    header["businessFooter"] = footer;
    header["businessPhone"] = setting(transaction, "businessPhone").value_or(QString());
    header["documentMode"] = mode;
    header["legend"] = DocumentOperations::documentLegendFor(mode);
    // Only a ticket gets the two notice members. Anything but an explicit false shows the notice:
    // a design without showInternalNotice yields null, which differs from false, so the result is
    // true.
    if (kind == QLatin1String("ticket")) {
        header["internalNoticeOptional"] = true;
        header["showInternalNotice"] =
            CurrentDesigns(store).currentDesign(kind).first.value("showInternalNotice", Json()) != false;
    }
    header["designId"] = freezeDesign(store, transaction, kind);
    return header;
}

QString freezeDesign(PosStore& store, SQLite::Database& transaction, const QString& kind) {
    // Mapping the kind before the cache and the hash gives "albaran" and "factura" the same cache
    // entry and the same id.
    const QString designKind = kind == QLatin1String("albaran") ? QStringLiteral("factura") : kind;
    const auto& [design, json] = CurrentDesigns(store).currentDesign(designKind);
    // Hashing the largest logo costs more than the payment's commit: the id of an unchanged design
    // and logo is kept, and only the row's presence is checked (the transaction that stored it may
    // have rolled back).
    StoreCaches& caches = store.caches();
    // The comparison covers the design text, not the logo. Code that changes the ticketLogo
    // setting has to clear this entry and ticketLogoText, or the earlier id keeps being returned.
    const auto cached = caches.frozenDesignIds.constFind(designKind);
    if (cached != caches.frozenDesignIds.cend() && cached->first == json &&
        sql::integer(transaction, "SELECT COUNT(*) FROM documentDesigns WHERE id = ?", cached->second) == 1)
        return cached->second;

    if (!caches.ticketLogoText)
        caches.ticketLogoText = setting(transaction, "ticketLogo").value_or(QString());
    // The logo counts only when showLogo is exactly true. Otherwise it is hashed and stored as
    // empty text, so replacing an unused logo does not produce a new id.
    const QString logo = design.value("showLogo", Json()) == true ? *caches.ticketLogoText : QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(designKind.toUtf8());
    hash.addData("\n");
    hash.addData(json.toUtf8());
    hash.addData("\n");
    hash.addData(logo.toUtf8());
    const QString id = QString::fromLatin1(hash.result().toHex());
    // Equal content gives an equal id, so a repeated insert is ignored and the first row keeps its
    // createdAt.
    sql::exec(
        transaction,
        "INSERT OR IGNORE INTO documentDesigns(id, kind, design, logo, createdAt) VALUES (?, ?, ?, ?, ?)", id,
        designKind, json, logo, store.now());
    caches.frozenDesignIds.insert(designKind, {json, id});
    return id;
}

std::optional<FrozenDesign> documentDesign(PosStore& store, const QString& designId) {
    if (designId.isEmpty())
        return std::nullopt;
    const auto row = sql::row(internal(store).database(),
                              "SELECT design, logo FROM documentDesigns WHERE id = ?", designId);
    if (!row)
        return std::nullopt;
    FrozenDesign frozen{parseJson(rowText(*row, "design")), std::nullopt};
    const QString logo = rowText(*row, "logo");
    if (!logo.isEmpty()) {
        // Aborting on errors makes damaged text yield no result instead of partial bytes. The
        // design is still returned then, with the logo left as none.
        auto decoded =
            QByteArray::fromBase64Encoding(logo.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            frozen.logo = decoded.decoded;
    }
    return frozen;
}

} // namespace norvan
