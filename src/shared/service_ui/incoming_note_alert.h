#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

// The unread incoming notes of an inbox not dismissed, oldest first (the inbox lists them newest
// first); with a recipient, only the notes addressed to it.
QList<Json> waitingNotes(const Json& inbox, const QSet<QString>& dismissed,
                         const std::optional<QString>& recipient = std::nullopt);

// Equal names grouped in the order they first appear: "X (2) · Y".
QString followingSummary(const QStringList& senders);

// What the incoming-note banner shows: the note that has waited longest and who follows.
struct IncomingNoteAlert {
    using Hide = std::function<void(const QString& id)>;
    using Open = std::function<void()>;
    using Read = std::function<QCoro::Task<void>(QString id)>;

    QString id;
    QString sender;
    QString text;
    Json at;
    double textSize = 30;
    int count = 0;
    QStringList following;
    std::function<void()> onHide;
    std::function<void()> onOpen;
    std::function<QCoro::Task<void>()> onRead;

    // None when no note waits.
    static std::optional<IncomingNoteAlert> from(const QList<Json>& notes, Hide hide, Open open, Read read,
                                                 double textSize);
    // Shows the same: the first note, the count, the size and who follows (not the text).
    bool sameAs(const std::optional<IncomingNoteAlert>& other) const;
};

// Which note ids were already announced with a sound.
class NoteAnnouncer {
public:
    // True when one of the notes was not announced before; remembers them all.
    bool fresh(const QList<Json>& notes);
    const QSet<QString>& announced() const { return m_announced; }

private:
    QSet<QString> m_announced;
};

} // namespace norvan
