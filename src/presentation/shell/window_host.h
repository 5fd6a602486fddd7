#pragma once

#include <QString>
#include <QVariant>

namespace norvan {

// One answer of the host window: a value, a refusal with its sentence, or no host at all.
struct WindowReply {
    enum class Status { success, error, missing };
    Status status = Status::missing;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    bool isSuccess() const { return status == Status::success; }
};

// The window channel as the window guard sees it. The host's own calls reach the guard through
// WindowGuard::hostCall.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual WindowReply call(const QString& method, const QVariant& arguments = {}) = 0;
};

} // namespace norvan
