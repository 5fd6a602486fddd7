/*
 * Turns moments into the fixed UTC text and back, and into local time for display. Writing works
 * from the millisecond count alone for years 1 to 9999 and leaves anything else to Qt. Reading
 * first tries the exact form that writing produces and turns to a regular expression only when the
 * shape differs. Local conversions go through a cache of limited size that each thread owns, so no
 * lock is needed.
 */
#include "domain/instant.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace norvan {

QString instantText(const QDateTime& moment) {
    // Every write stamps several of these: the digits are worked out here instead of through a
    // format string, which cost thousands of instructions a stamp. Qt writes the rest (no year 0).
    constexpr qint64 dayMs = 86400000;
    constexpr qint64 firstMs = -62135596800000; // 0001-01-01T00:00:00.000Z
    constexpr qint64 lastMs = 253402300799999;  // 9999-12-31T23:59:59.999Z
    // An invalid moment gets a count just below the range, so the one test under it sends it to Qt
    // as well.
    const qint64 ms = moment.isValid() ? moment.toMSecsSinceEpoch() : firstMs - 1;
    if (ms < firstMs || ms > lastMs)
        return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    // Division rounds towards minus infinity, so the time within the day is never negative: ms =
    // -1 gives day -1 and 86399999 ms, the last millisecond of 1969-12-31.
    const qint64 days = ms >= 0 ? ms / dayMs : -((-ms + dayMs - 1) / dayMs);
    qint64 inDay = ms - days * dayMs;
    // The civil date of a day count (proleptic Gregorian, eras of 400 years from 0000-03-01).
    const qint64 shifted = days + 719468;
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    // Years here begin in March, which puts the leap day last. 1970-01-01 is shifted day 719468:
    // era 4, day 135080 of the era, year 369 of the era, day 306 of that year.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0 and follow its 31/30 day rhythm. Day 306 gives index 10, which
    // is January, day 1; January and February belong to the next civil year, so 369 + 1600 + 1 =
    // 1970.
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const qint64 month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    char16_t text[24];
    // Fills from the right and pads with zeros: put(5, 7, 2) writes "07". Higher digits would be
    // dropped silently, so each value must fit its width; the range check above ensures that for
    // the year.
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, year, 4);
    text[4] = u'-';
    put(5, month, 2);
    text[7] = u'-';
    put(8, day, 2);
    text[10] = u'T';
    put(11, inDay / 3600000, 2);
    inDay %= 3600000;
    text[13] = u':';
    put(14, inDay / 60000, 2);
    inDay %= 60000;
    text[16] = u':';
    put(17, inDay / 1000, 2);
    text[19] = u'.';
    put(20, inDay % 1000, 3);
    text[23] = u'Z';
    return QString(reinterpret_cast<const QChar*>(text), 24);
}

namespace {

// The number written in ASCII digits at [from, from + count), or -1.
int asciiNumber(QStringView text, qsizetype from, qsizetype count) {
    int number = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

// The form instantText writes, "yyyy-MM-ddTHH:mm:ss.zzzZ", read without the pattern: every account
// read parses two of them.
std::optional<std::optional<QDateTime>> parseWritten(QStringView text) {
    // The length must be tested first: the indexing here and in asciiNumber has no bounds check of
    // its own.
    if (text.size() != 24 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'.' || text[23] != u'Z')
        return std::nullopt;
    const int fields[] = {asciiNumber(text, 0, 4),  asciiNumber(text, 5, 2),  asciiNumber(text, 8, 2),
                          asciiNumber(text, 11, 2), asciiNumber(text, 14, 2), asciiNumber(text, 17, 2),
                          asciiNumber(text, 20, 3)};
    for (const int field : fields) {
        if (field < 0)
            return std::nullopt;
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    // The outer optional says whether the text has this form, the inner one whether it names a
    // real moment. "2026-02-30T08:00:00.000Z" has the form but no date, so the answer is final and
    // the pattern is not tried.
    if (!date.isValid() || !time.isValid())
        return std::optional<QDateTime>();
    QDateTime moment(date, time, QTimeZone(0));
    if (!moment.isValid())
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(moment.toUTC());
}

} // namespace

std::optional<QDateTime> parseInstant(const QString& text) {
    if (const auto written = parseWritten(text))
        return *written;
    // Built once and shared by later calls. The anchoring makes the whole trimmed text match, so
    // trailing words are refused.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z|[+-]\d{2}:\d{2}))")));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QString fraction = match.captured(7);
    // Padded, then cut to three digits without rounding: ".5" is 500 ms and ".123956" is 123 ms.
    const int millis = fraction.isEmpty() ? 0 : fraction.leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        // The sign covers hours and minutes together: "-03:30" is -12600 seconds. The fields are
        // wall time at that offset, so 10:00 at "+02:00" becomes 08:00Z.
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    QDateTime moment(date, time, QTimeZone(offsetSeconds));
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

QDateTime localTimeOf(const QDateTime& instant) {
    constexpr qsizetype kKept = 1024;
    thread_local QHash<qint64, QDateTime> converted;
    const qint64 key = instant.toMSecsSinceEpoch();
    if (const auto kept = converted.constFind(key); kept != converted.constEnd())
        return *kept;
    // A full cache is emptied whole instead of dropping single entries; callers hold their own
    // copies, so nothing they received changes.
    if (converted.size() >= kKept)
        converted.clear();
    return *converted.insert(key, instant.toLocalTime());
}

} // namespace norvan
