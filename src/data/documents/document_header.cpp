#include "data/documents/document_header.h"

#include "data/documents/document_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan {

namespace {

std::optional<QString> setting(SQLite::Database& transaction, const char* key) {
    return sql::text(transaction, "SELECT value FROM settings WHERE key = ?", key);
}

} // namespace

Json documentHeader(PosStore& store, SQLite::Database& transaction, const QString& kind) {
    const QString mode = DocumentOperations(store).documentMode();
    QString footer = setting(transaction, "businessFooter").value_or(QStringLiteral("Gracias"));
    // Footers stored by the old test mode carried the mode; the legend says it now.
    if (footer == QStringLiteral("Gracias · PRUEBAS"))
        footer = QStringLiteral("Gracias");

    Json header = Json::object();
    header["business"] = setting(transaction, "businessName").value_or(QStringLiteral("Mi establecimiento"));
    header["businessTaxId"] = setting(transaction, "businessTaxId").value_or(QStringLiteral("FICTICIO"));
    header["businessAddress"] = setting(transaction, "businessAddress").value_or(QString());
    header["businessFooter"] = footer;
    header["businessPhone"] = setting(transaction, "businessPhone").value_or(QString());
    header["documentMode"] = mode;
    header["legend"] = DocumentOperations::documentLegendFor(mode);
    if (kind == QLatin1String("ticket")) {
        header["internalNoticeOptional"] = true;
        header["showInternalNotice"] = true;
    }
    header["designId"] = "";
    return header;
}

} // namespace norvan
