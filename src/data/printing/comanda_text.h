#pragma once

#include "domain/order_line.h"
#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// The preparation ticket of one destination in one send (`at`, the send's instant): what its
// printer prints and its kitchen screen shows. The print layout picks its emphasis from these
// words, so they are fixed.
QString comandaText(PosStore& store, const TabOrder& account, const QString& destination,
                    const QList<OrderLine>& lines, std::optional<qint64> marchCourse, const QString& suffix,
                    const QString& at);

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

} // namespace norvan
