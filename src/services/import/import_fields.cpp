#include "services/import/import_fields.h"

#include <QRegularExpression>

namespace norvan {

bool ImportFields::isPrice(const QString& key) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"(TARIFA|TAR|PVP|PRECIO|PRECIOVENTA|PVENTA|PRICE|PVPIVA)(\\d{0,2})(CI)?"));
    return pattern.match(key).hasMatch();
}

bool ImportFields::isGrossPrice(const QString& key) {
    return isPrice(key) && (key.endsWith(u"CI") || key.startsWith(u"PVPIVA"));
}

QString normalizeHeader(const QString& text) {
    static const QString accented = QStringLiteral("ÁÀÄÂÉÈËÊÍÌÏÎÓÒÖÔÚÙÜÛÑÇ");
    static const QString plain = QStringLiteral("AAAAEEEEIIIIOOOOUUUUNC");
    const QString upper = text.trimmed().toUpper();
    QString key;
    key.reserve(upper.size());
    for (QChar c : upper) {
        if (const qsizetype at = accented.indexOf(c); at >= 0)
            c = plain.at(at);
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            key.append(c);
    }
    return key;
}

} // namespace norvan
