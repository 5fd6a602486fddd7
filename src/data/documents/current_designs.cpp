#include "data/documents/current_designs.h"

#include "data/store/pos_store.h"
#include "data/store/store_caches.h"
#include "domain/json_fields.h"
#include "domain/ticket_design.h"

namespace norvan {

namespace {

// Designs saved by earlier versions carried the old test mode in their texts.
void repairOldTexts(Json& design) {
    if (!design.contains("showInternalNotice"))
        design["showInternalNotice"] = true;
    if (design.value("title", Json()) == "TICKET DE PRUEBAS")
        design["title"] = "TICKET";
    else if (design.value("title", Json()) == "FACTURA DE PRUEBAS")
        design["title"] = "FACTURA · CONTROL INTERNO";
    if (design.contains("header") && design["header"].is_array()) {
        for (Json& line : design["header"]) {
            if (line.is_object() && line.value("text", Json()) == "NIF de pruebas: {nif}")
                line["text"] = "NIF: {nif}";
        }
    }
}

// The old ticket template's choices over the receipt defaults, for a terminal that never saved a
// receipt design.
void overlayOldTemplate(Json& design, const Json& oldTemplate) {
    for (const char* flag : kTemplateFlags) {
        const Json value = oldTemplate.value(flag, Json());
        if (value.is_boolean())
            design[flag] = value;
    }
    const Json fontSize = oldTemplate.value("fontSize", Json());
    if (fontSize == "pequena" || fontSize == "normal" || fontSize == "grande")
        design["fontSize"] = fontSize;
    const Json width = oldTemplate.value("width", Json());
    if (width.is_number() && (width == 58 || width == 80))
        design["width"] = width;
    const Json extra = oldTemplate.value("headerExtra", Json());
    const QString text = extra.is_string() ? toQString(extra.get<std::string>()).trimmed() : QString();
    if (!text.isEmpty())
        design["header"].push_back(
            Json{{"text", text.left(64)}, {"align", "centro"}, {"size", "normal"}, {"bold", false}});
}

} // namespace

const std::pair<Json, QString>& CurrentDesigns::currentDesign(const QString& kind) const {
    QHash<QString, std::pair<Json, QString>>& kept = m_store.caches().ticketDesigns;
    const auto cached = kept.constFind(kind);
    if (cached != kept.cend())
        return *cached;
    // Read in place: the defaults a store that never loaded falls back on hold no design.
    const Json& options = m_store.caches().tpvConfig;
    const auto stored = options.find("design." + kind.toStdString());
    Json design;
    if (stored != options.end()) {
        design = *stored;
        repairOldTexts(design);
    } else {
        design = ticketDesignDefaults(kind);
        // A loaded map always holds the old template; the template's defaults that a store that
        // never loaded would read match the receipt defaults, so there is nothing to lay over them.
        const auto oldTemplate = options.find("ticketTemplate");
        if (kind == QLatin1String("ticket") && oldTemplate != options.end())
            overlayOldTemplate(design, *oldTemplate);
    }
    QString text = compactJson(design);
    return *kept.insert(kind, {std::move(design), std::move(text)});
}

} // namespace norvan
