#include "domain/instant.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

namespace norvan {

QString instantText(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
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
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z|[+-]\d{2}:\d{2}))")));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QString fraction = match.captured(7);
    const int millis = fraction.isEmpty() ? 0 : fraction.leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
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
    if (converted.size() >= kKept)
        converted.clear();
    return *converted.insert(key, instant.toLocalTime());
}

} // namespace norvan
