#include "services/import/import_fields.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace norvan {

bool ImportFields::isAlias(const QString& key) {
    struct Aliases {
        std::unordered_set<QString> keys;
        // Bit n of a length's mask: some key of that length starts with letter n. Every header of a
        // file is asked, and most fail here without hashing.
        std::array<quint32, 32> firstLetters{};
    };
    static const Aliases aliases = [] {
        Aliases all;
        for (const QStringList* list :
             {&productName, &shortName, &family, &code, &format, &barcode, &vat, &cost, &discontinued,
              &active, &familyCode, &familyName, &partyMarks}) {
            for (const QString& alias : *list) {
                all.keys.insert(alias);
                all.firstLetters[size_t(alias.size())] |= 1u << (alias.at(0).unicode() - u'A');
            }
        }
        return all;
    }();
    if (key.isEmpty() || key.size() >= qsizetype(aliases.firstLetters.size()))
        return false;
    const char16_t first = key.at(0).unicode();
    if (first < u'A' || first > u'Z' || !(aliases.firstLetters[size_t(key.size())] & (1u << (first - u'A'))))
        return false;
    return aliases.keys.count(key) > 0;
}

// A price stem, up to two digits and an optional CI, and nothing else. Written out rather than as
// a pattern, since every header of a file goes through it.
bool ImportFields::isPrice(const QString& key) {
    static const QStringList stems{QStringLiteral("TARIFA"),      QStringLiteral("TAR"),
                                   QStringLiteral("PVP"),         QStringLiteral("PRECIO"),
                                   QStringLiteral("PRECIOVENTA"), QStringLiteral("PVENTA"),
                                   QStringLiteral("PRICE"),       QStringLiteral("PVPIVA")};
    for (const QString& stem : stems) {
        if (!key.startsWith(stem))
            continue;
        qsizetype at = stem.size();
        for (int digits = 0; digits < 2 && at < key.size() && key.at(at) >= u'0' && key.at(at) <= u'9';
             ++digits)
            ++at;
        const QStringView rest = QStringView(key).sliced(at);
        if (rest.isEmpty() || rest == u"CI")
            return true;
    }
    return false;
}

bool ImportFields::isGrossPrice(const QString& key) {
    return isPrice(key) && (key.endsWith(u"CI") || key.startsWith(u"PVPIVA"));
}

QString normalizeHeader(const QString& text) {
    static const QString accented = QStringLiteral("ÁÀÄÂÉÈËÊÍÌÏÎÓÒÖÔÚÙÜÛÑÇ");
    static const QString plain = QStringLiteral("AAAAEEEEIIIIOOOOUUUUNC");
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    // Whitespace never survives the filter, so the text needs no trimming; plain ASCII needs no
    // case tables.
    const QString upper = ascii ? text : text.toUpper();
    QString key;
    key.reserve(upper.size());
    for (QChar c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
        else if (c.unicode() >= 0x80) {
            if (const qsizetype at = accented.indexOf(c); at >= 0)
                c = plain.at(at);
        }
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    }
    return key;
}

} // namespace norvan
