#pragma once

#include "domain/json.h"
#include "domain/order_line.h"
#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// What a round's ticket is, kept with its job so that a ticket printed late is written when it
// prints: the course it marches (none for a round), whether it lists the courses held, who sent it
// (a short name, empty for nobody) and the send's instant.
struct ComandaKind {
    std::optional<qint64> march;
    bool listsHeld = false;
    QString employee;
    QString at;

    bool operator==(const ComandaKind&) const = default;
};
// As the job's print-origin record keeps it; none when the record has no kind (older jobs).
Json comandaKindJson(const ComandaKind& kind);
std::optional<ComandaKind> comandaKindOf(const Json& origin);

// The preparation ticket of one destination: `lines` (each with its units still to prepare) under
// the account as it stands, with its held courses when the kind lists them. What its printer
// prints and its kitchen screen shows. The print layout picks its emphasis from these words, so
// they are fixed.
QString comandaText(PosStore& store, const TabOrder& account, const QString& destination,
                    const QList<OrderLine>& lines, const ComandaKind& kind);

// What every paper asking for a dish to be made, or made differently, says of the account under
// its name: the allergy and the account's notes, a line each, none when the account has neither.
QStringList accountCautions(const TabOrder& account);

// A user's text (a note, a label, an allergy) as one ticket line: line breaks and other control
// characters become spaces, so a text can never start a line the layout takes for a heading.
QString ticketLine(const QString& text);

// The notices queued for units already sent; kitchen screens take them as corrections of the
// account's earlier tickets, and the print job keeps the kind (`noticeKey`), never guessed from
// the words.
enum class NoticeKind { voidedUnits, cancelledAccount, modification, allergy };
// The kind as a print job stores it.
QString noticeKey(NoticeKind kind);
// "ANULACIÓN · Mesa 4" and the like; an allergy's names the account on the line after it.
QString noticeHeading(NoticeKind kind, const QString& accountLabel);
// The notice of an allergy recorded, changed or (empty) removed after units were sent: the
// account and the allergy as it now stands, or the one removed.
QString allergyNotice(const QString& accountLabel, const QString& allergy, const QString& removed);
// The destinations holding units of the account already, in the order its lines name them: where
// a notice about the whole account goes.
QStringList sentDestinations(const TabOrder& account);
// A note on some units names the account on the line after "MODIFICACIÓN".
QString unitNoteHeading(const QString& accountLabel);
// A notice's paper: its heading, then, for a change (never a void or a cancellation), the
// account's cautions, then its rows.
QString noticeText(NoticeKind kind, const TabOrder& account, const QStringList& rows);
// The notice of some units' note: the unit note heading, the account's cautions and its rows.
QString unitNoteText(const TabOrder& account, const QStringList& rows);

} // namespace norvan
