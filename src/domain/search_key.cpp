/*
 * Lowers and trims text before the letter swaps, because the paired tables, read index by index,
 * hold only lower-case letters.
 */
#include "domain/search_key.h"

namespace norvan {

QString searchKey(const QString& text) {
    static const QString accented = QStringLiteral("áéíóúüñàèìòùâêîôûäëïöç");
    static const QString plain = QStringLiteral("aeiouunaeiouaeiouaeioc");
    QString key = text.toLower().trimmed();
    for (qsizetype i = 0; i < accented.size(); ++i)
        key.replace(accented.at(i), plain.at(i));
    return key;
}

} // namespace norvan
