/*
 * Edits a print design held as loose JSON, in which fields may be missing or of the wrong kind.
 * Writers replace a wrong kind with an empty list or object before they change it, while readers
 * answer with a size of 0, an empty object or a fallback. Nothing is kept between calls; the
 * caller's design is the whole state.
 */
#include "presentation/printing/design_edits.h"

#include <algorithm>

namespace norvan::design_edits {

// Index must be zero or more. Gaps are filled with empty objects: a list of one asked for index 3
// grows to four. The returned reference holds until the list next grows or shrinks.
Json& listEntry(Json& design, const char* list, int index) {
    Json& entries = design[list];
    if (!entries.is_array())
        entries = Json::array();
    while (static_cast<int>(entries.size()) <= index)
        entries.push_back(Json::object());
    Json& entry = entries[static_cast<std::size_t>(index)];
    if (!entry.is_object())
        entry = Json::object();
    return entry;
}

int listSize(const Json& design, const char* list) {
    const auto found = design.find(list);
    return found != design.end() && found->is_array() ? static_cast<int>(found->size()) : 0;
}

const Json& listEntryOf(const Json& design, const char* list, int index) {
    // One shared empty object, so the returned reference stays valid when there is no entry to
    // point at.
    static const Json none = Json::object();
    if (index < 0 || index >= listSize(design, list))
        return none;
    const Json& entry = design.at(list)[static_cast<std::size_t>(index)];
    return entry.is_object() ? entry : none;
}

void addHeaderLine(Json& design) {
    if (!design["header"].is_array())
        design["header"] = Json::array();
    design["header"].push_back(Json{{"text", ""}, {"align", "centro"}, {"size", "normal"}, {"bold", false}});
}

void moveHeaderLineUp(Json& design, int index) {
    if (index <= 0 || index >= listSize(design, "header"))
        return;
    Json& lines = design["header"];
    std::swap(lines[static_cast<std::size_t>(index - 1)], lines[static_cast<std::size_t>(index)]);
}

void removeListEntry(Json& design, const char* list, int index) {
    if (index < 0 || index >= listSize(design, list))
        return;
    design[list].erase(static_cast<std::size_t>(index));
}

void toggleBold(Json& design, int index) {
    Json& line = listEntry(design, "header", index);
    line["bold"] = !isOn(line, "bold");
}

void addFooterMessage(Json& design) {
    if (!design["footer"].is_array())
        design["footer"] = Json::array();
    design["footer"].push_back(Json{{"text", ""}, {"days", Json::array()}, {"from", ""}, {"to", ""}});
}

Json daysWith(const Json& daysAtDraw, int day, bool selected) {
    QList<int> days;
    if (daysAtDraw.is_array()) {
        for (const Json& each : daysAtDraw) {
            if (each.is_number_integer())
                days.append(each.get<int>());
        }
    }
    // Removing the day before adding it keeps it single: [5, 1, 5] with 5 selected gives [1, 5],
    // and with 5 deselected gives [1]. Elements that are not integers were already dropped above.
    days.removeAll(day);
    if (selected)
        days.append(day);
    std::sort(days.begin(), days.end());
    Json result = Json::array();
    for (int each : days)
        result.push_back(each);
    return result;
}

void setQrType(Json& design, const QString& type) {
    Json& qr = design["qr"];
    if (!qr.is_object())
        qr = Json::object();
    qr["type"] = type;
}

void copyFormat(const Json& source, Json& target) {
    static const char* const fields[] = {
        "showLogo",  "logoWidth", "header",    "itemMode", "showUnitPrice", "showOptions", "uppercaseItems",
        "separator", "fontSize",  "totalSize", "width",    "footer",        "qr"};
    // A field the source lacks is erased from the target, so the target does not keep its old
    // value: a source without "qr" leaves the target without one. Fields outside the list stay as
    // they are.
    for (const char* field : fields) {
        const auto found = source.find(field);
        if (found != source.end())
            target[field] = Json::parse(found->dump());
        else
            target.erase(field);
    }
}

QString textOf(const Json& object, const char* key, const QString& fallback) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (found->is_string())
        return toQString(found->get<std::string>());
    // Other kinds come out as JSON: the number 58 reads "58" and false reads "false".
    return toQString(found->dump());
}

bool isOn(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

} // namespace norvan::design_edits
