#pragma once

#include "data/store/pos_store.h"
#include "domain/json.h"
#include "services/handheld/pda_completion.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace norvan {

class FormatError;

class PdaServer;

// A refusal a method sends to the handheld with its own protocol code and sentence.
class PdaFailure : public std::exception {
public:
    PdaFailure(QString code, QString message)
        : m_code(std::move(code)), m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString& code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_code;
    QString m_message;
    std::string m_utf8;
};

// One paired device's state between its requests: its own handheld store, the login token, the
// rate window and the chain that runs its requests one after another.
class PdaDeviceSession {
public:
    PdaDeviceSession(std::unique_ptr<PosStore> store, const QDateTime& created) : m_store(std::move(store)) {
        rateWindowStart = created;
    }

    PosStore& store() { return *m_store; }

    std::optional<QString> token;
    QDateTime tokenExpiry = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    QDateTime rateWindowStart;
    int rateCount = 0;

    // Waits for every request queued earlier on this session; the returned completion is this
    // request's and must be completed when it ends.
    PdaCompletion enqueue(PdaCompletion& previous) {
        previous = m_chain;
        m_chain = PdaCompletion();
        return m_chain;
    }
    // Nobody signed in; the rate window and the chain stay.
    void signOut();

private:
    std::unique_ptr<PosStore> m_store;
    PdaCompletion m_chain = [] {
        PdaCompletion done;
        done.complete();
        return done;
    }();
};

// What a method sees of its request.
struct PdaCall {
    PdaServer* server = nullptr;
    std::shared_ptr<PdaDeviceSession> session;
    QString device;
    Json record; // the live pairing record
    Json args;   // a copy of the request's `args` object
};

using PdaHandler = std::function<QCoro::Task<Json>(PdaCall)>;
// A method whose answer is large and made of kept parts: it gives the compact JSON text of its data
// rather than a tree that would be copied together and printed again.
using PdaTextHandler = std::function<QCoro::Task<std::string>(PdaCall)>;

// The methods handhelds may call, by name: waiter methods (`hello`, `login` and `loginAssigned`
// run without a token; `waiterText` are waiter methods too) and kitchen methods.
struct PdaMethods {
    QHash<QString, PdaHandler> waiter;
    QHash<QString, PdaTextHandler> waiterText;
    QHash<QString, PdaHandler> kitchen;
};

// Puts each (name, handler) of the table into the methods of one kind of device.
void addPdaMethods(QHash<QString, PdaHandler>& into,
                   std::initializer_list<std::pair<const char*, PdaHandler>> table);
// The note writes of waiters and kitchen screens ("sendMessage", "readMessage", "messageTemplates",
// "hideMessages"; anything else writes nothing): reads the method's arguments, then writes on the
// store with the operation id that `operation` makes, for the kitchen screen when one is given.
void writeServiceNote(PosStore& store, const QString& method, const Json& args,
                      const std::function<QString()>& operation, const std::optional<QString>& kitchenDevice);

// Registers `hello`, `login`, `loginAssigned` and `logout`.
void addPdaSessionMethods(PdaMethods& methods);
// The signed-in waiter's reads, notes, favourites and push registration.
void addPdaWaiterMethods(PdaMethods& methods);
// The waiter's work on open accounts: `order`, `open`, `add`, `quantity`, `note`, `notes`, `send`,
// `march`, `remove` and `pay`.
void addPdaAccountMethods(PdaMethods& methods);
// The kitchen screen's methods.
void addPdaKitchenMethods(PdaMethods& methods);
// Sends a kitchen screen's sold-out note to the terminal and to each waiter signed in on a handheld;
// false when any of them could not be sent.
bool announceSoldOut(const PdaCall& call, const QString& text);

// Tells the terminal that a handheld changed something it shows.
void notifyPdaChanged(const PdaCall& call);

// Argument readers shared by every method; each failure is a FormatError.
namespace pda_args {
// The refusal of arguments that are not what the method reads.
FormatError badData();
QString text(const Json& args, const char* name, int maxLength, const std::optional<QString>& fallback = {});
qint64 integer(const Json& args, const char* name, qint64 from, qint64 to,
               std::optional<qint64> fallback = {});
bool flag(const Json& args, const char* name);
QStringList noteIds(const Json& args);
QStringList templates(const Json& args);
} // namespace pda_args

// Operation ids handed to the store so its journal answers a retry with the first result.
namespace pda_operation {
// Account methods: `operationId` of 10 to 80 letters, digits, "_" and "-".
QString account(const PdaCall& call, const Json& args);
// Other writing methods of waiter handhelds.
QString waiter(const PdaCall& call, const Json& args);
// Kitchen notes: `operationId` without ":", which would make it the id of a sold-out notice.
QString kitchenNote(const PdaCall& call, const Json& args);
QString soldOutNotice(const PdaCall& call, const Json& args, const QString& recipient);
QString kitchenMark(const Json& args);
} // namespace pda_operation

// The inner reply's code and sentence for a failure of the session's part or of a method.
std::pair<QString, QString> pdaFailureReply(std::exception_ptr failure);

} // namespace norvan
