/*
 * Gives a count of exactly 1 its singular words and 0, negatives and the rest the plural.
 */
#include "domain/plural.h"

namespace norvan {

QString pluralForm(qint64 count, QStringView one, QStringView many) {
    return (count == 1 ? one : many).toString();
}

QString countLabel(qint64 count, QStringView one, QStringView many) {
    return QString::number(count) + u' ' + pluralForm(count, one, many);
}

} // namespace norvan
