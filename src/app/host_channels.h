#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#if defined(NORVAN_APP_LIBRARY)
#define NORVAN_APP_EXPORT Q_DECL_EXPORT
#else
#define NORVAN_APP_EXPORT Q_DECL_IMPORT
#endif

namespace norvan {

// Window state, full screen, minimise, the close handshake and the host's notices.
inline constexpr char terminalWindowChannel[] = "norvan/terminal_window";
// The state of the touch-keyboard guard.
inline constexpr char terminalKeyboardChannel[] = "norvan/terminal_keyboard";

// The answer to one channel call: a value, a refusal with its Spanish sentence, or "not implemented".
struct ChannelReply {
    enum class Status { Success, Error, NotImplemented };

    Status status = Status::NotImplemented;
    QVariant value;       // null when the method answers nothing
    QString errorCode;    // "confirmation", "not-ready", "window"
    QString errorMessage; // shown to the user unchanged

    static ChannelReply success(QVariant value = {}) { return {Status::Success, std::move(value), {}, {}}; }
    static ChannelReply error(QString code, QString message) {
        return {Status::Error, {}, std::move(code), std::move(message)};
    }
    static ChannelReply notImplemented() { return {}; }
    bool isSuccess() const { return status == Status::Success; }
};

// The two channels between the host program and the application. They stay inside the process:
// values are plain (null, bool, int, qint64, QString, QVariantMap with text keys).
class NORVAN_APP_EXPORT HostChannels : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // One call to the host, answered before it returns, on the host's thread.
    virtual ChannelReply call(const QString& channel, const QString& method,
                              const QVariant& arguments = {}) = 0;

Q_SIGNALS:
    // The host's own calls (requestClose, resume). Always emitted from the event loop, never from
    // inside call(), so a handler may call the host again. Nobody awaits an answer.
    void hostCall(const QString& channel, const QString& method, const QVariant& arguments);
};

} // namespace norvan
