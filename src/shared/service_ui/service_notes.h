#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace norvan {

// A call function's refusal of the write itself: nothing was stored and every retry would be
// refused alike, so the pending operation is dropped and this sentence shown.
class NoteRefusal : public std::exception {
public:
    explicit NoteRefusal(QString sentence)
        : m_sentence(std::move(sentence)), m_utf8(m_sentence.toStdString()) {}
    const QString& sentence() const noexcept { return m_sentence; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_sentence;
    std::string m_utf8;
};

// The client side of the service notes: the last inbox answered and the four note operations
// for whoever is signed in. At most one operation is ever in flight, and it is written to the
// pending file with its operation id before it is sent, so a lost answer is confirmed later with
// the same id instead of being sent twice.
class ServiceNotes : public QObject {
    Q_OBJECT

public:
    using Allowed = std::function<bool()>;
    // Performs the method for the current person and yields the inbox read afterwards.
    using Call = std::function<QCoro::Task<Json>(QString method, Json arguments)>;
    using Key = std::function<std::optional<QString>()>;

    static const QString failureSentence;
    static const QString unreadableSentence;
    static const QString templatesSentence;
    static const QString textSentence;

    // `changes` and `signal` fire when the signed-in person or the session changes.
    template <typename Sender, typename Signal>
    ServiceNotes(Allowed allowed, Call call, QString file, Key identity, Key sessionKey,
                 const Sender* changes, Signal signal, QObject* parent = nullptr)
        : ServiceNotes(std::move(allowed), std::move(call), std::move(file), std::move(identity),
                       std::move(sessionKey), parent) {
        m_listening = connect(changes, signal, this, [this] { contextChanged(); });
    }
    ServiceNotes(Allowed allowed, Call call, QString file, Key identity, Key sessionKey,
                 QObject* parent = nullptr);

    Call call;

    const Json& inbox() const { return m_inbox; }
    const Json& pending() const { return m_pending; }
    bool hasPending() const { return !m_pending.empty(); }
    const std::optional<QString>& error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    bool blocked() const { return m_blocked; }
    bool disposed() const { return m_disposed; }
    const QString& file() const { return m_file; }
    bool allowed() const { return m_allowed(); }
    std::optional<QString> identity() const { return m_identity(); }
    std::optional<QString> sessionKey() const { return m_sessionKey(); }
    // The pending operation was started by the person signed in now.
    bool pendingIsMine() const;

    int unread() const;
    QStringList removable() const;
    bool canHide() const;

    void load();
    QCoro::Task<void> refresh();
    QCoro::Task<void> read(QString id);
    QCoro::Task<void> send(QString recipient, QString text);
    QCoro::Task<void> hide(QStringList ids);
    QCoro::Task<void> retry();
    QCoro::Task<void> saveTemplates(QStringList texts);
    void accept(const Json& inbox);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    using Work = std::function<QCoro::Task<void>()>;

    void notify();
    void contextChanged();
    QCoro::Task<void> run(Work work);
    QCoro::Task<void> start(QString method, Json arguments);
    QCoro::Task<void> transmit();
    QCoro::Task<void> readInbox();
    // Writes `pending` durably; false when it could not.
    bool save() const;

    Allowed m_allowed;
    Key m_identity;
    Key m_sessionKey;
    QString m_file;
    QMetaObject::Connection m_listening;
    Json m_inbox = Json::object();
    Json m_pending = Json::object();
    std::optional<QString> m_error;
    std::optional<QString> m_lastSessionKey;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_blocked = false;
    bool m_disposed = false;
};

} // namespace norvan
