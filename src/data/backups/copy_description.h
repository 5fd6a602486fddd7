#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvan {

// What a verified copy holds, as the restore screens show it before anyone restores it.
struct CopyDescription {
    QString path;
    QString businessName;
    QDateTime modified;
    qint64 sizeBytes = 0;
    int schemaVersion = 0;
    qint64 activeEmployeeCount = 0;
    qint64 receiptCount = 0;
    qint64 openOrderCount = 0;
    std::optional<QString> lastReceiptNumber;
    std::optional<QString> lastReceiptAt;
    std::optional<QString> lastClosureNumber;
    std::optional<QString> lastClosureAt;
    bool isTraining = false;
};

// A document series whose numbers issued on the live terminal are missing from a copy.
struct RestoreGap {
    QString prefix;
    qint64 copyMaximum = 0;
    qint64 liveMaximum = 0;

    QString firstMissing() const { return numbered(copyMaximum + 1); }
    QString lastMissing() const { return numbered(liveMaximum); }
    // The number the restored terminal issues next in the series.
    QString next() const { return numbered(liveMaximum + 1); }

    bool operator==(const RestoreGap&) const = default;

private:
    QString numbered(qint64 number) const {
        return prefix + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
    }
};

} // namespace norvan
