#pragma once

#include "domain/employee.h"
#include "domain/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

struct OneOffAuthorization;

// The person and the rights an operation began under.
struct CapturedSession {
    Employee actor;
    QString accessKey;
};

// What an operation asks of the one write path (`PosStore::write`): its journal entry, the right
// or the owner it needs, and the sentence it answers when the session changed under it.
struct WriteRules {
    // Journaled when set: the request (with its "kind" first) is stored under the id, and a repeat
    // of the id returns the stored result without running the body.
    std::optional<QString> operationId;
    Json request = Json::object();

    // Checked before the transaction and again inside it.
    QString permission;
    // Further rights the operation needs besides `permission`, checked alike and in this order.
    QStringList morePermissions;
    // The owner at full rights, before and inside.
    bool ownerOnly = false;
    const OneOffAuthorization* authorization = nullptr;

    // Captured before a wait (a PIN derivation), whose gates the caller ran then; none: captured
    // now, and the gates run at once.
    std::optional<CapturedSession> captured;
    // Said when the person or their rights changed before commit; empty: the owner check's own
    // sentence, or no check of the access key for work that is not the owner's.
    QString sessionChanged;
    // What counts as a change inside: another person or other rights (the access key), or only
    // another person, for operations whose right is checked by itself.
    enum class SessionCheck { accessKey, person };
    SessionCheck sessionCheck = SessionCheck::accessKey;
    // A right lost before commit refuses with `sessionChanged` instead of naming the right.
    bool lostRightIsSessionChange = false;
    // A handheld's session refuses with `sessionChanged`, before and inside: the work is the
    // terminal's own.
    bool handheldIsSessionChange = false;

    // What the state of the data makes impossible, asked when the first gate finds the right
    // missing: an operation that cannot happen is refused with its own sentence before anyone is
    // asked to authorise it. The body checks the same again inside the transaction.
    std::function<void()> stateCheck;

    // Input checks that run after the first gate and before the transaction, so refusals keep the
    // order: nobody signed in, no right, bad input.
    std::function<void()> validate;

    // The transaction that reconciles the stock it moved, or a plain one for work that moves none.
    bool stock = true;
};

// An owner's change whose gates and input checks the caller ran with `captureSession(true)`:
// the owner must still act, unchanged, inside the transaction.
WriteRules ownerWrite(const CapturedSession& owner, bool stock = true);

} // namespace norvan
