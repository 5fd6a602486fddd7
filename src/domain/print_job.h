#pragma once

#include <QString>

namespace norvan {

// A kitchen, bar or ticket job in the print queue.
struct PrintJob {
    QString id;
    QString destination;
    QString content;
    QString orderId;
    QString status; // "pending", "sending", "submitted", "uncertain" or "confirmed"
    qint64 attempts = 0;
    QString error;
    QString createdAt;

    bool operator==(const PrintJob&) const = default;
};

} // namespace norvan
