#pragma once

#include <QList>
#include <QString>

namespace norvan {

// Units of one account line that a preparation ticket carries. The link follows the units when
// they move, are split off or are cut from their line.
struct PrintJobLine {
    QString lineId;
    qint64 units = 0;

    bool operator==(const PrintJobLine&) const = default;
};

// Where a destination's paper can go now: a printer of this terminal, a paired kitchen screen (that
// reads every destination's tickets), or nowhere.
enum class PaperRoute { printer, kitchenScreen, none };

// A kitchen, bar or ticket job in the print queue.
struct PrintJob {
    QString id;
    QString destination;
    QString content;
    // The account it was queued for. A round's ticket still to print follows its units: the units
    // that go to another account leave for a job of that account, and a job left with none of its
    // own becomes the job of the account they are on. A printed job's units may have moved since.
    QString orderId;
    QString status; // "pending", "sending", "submitted", "uncertain" or "confirmed"
    qint64 attempts = 0;
    QString error;
    QString createdAt;
    // The kind of notice it is (a void, a cancellation, a change), empty for a round's ticket.
    QString notice;
    // The lines it carries, where a read asks for them; a notice or a job from before the link
    // carries none.
    QList<PrintJobLine> lines;
    // Where an unfinished job's paper can go, as the queue's reads decide it now; never stored, so a
    // printer assigned later takes the jobs that waited for it.
    PaperRoute route = PaperRoute::printer;

    // Pending with a printer to take it: what «Reimprimir pendientes» sends and the exit counts.
    bool waitsToPrint() const { return status == QLatin1String("pending") && route == PaperRoute::printer; }
    // Pending with no printer of this terminal to take it: listed apart, never counted as to print.
    bool unprintable() const { return status == QLatin1String("pending") && route != PaperRoute::printer; }

    // Failed (still pending after an attempt) or of unknown outcome: someone must look at it.
    bool needsAttention() const {
        return status == QLatin1String("uncertain") ||
               (status == QLatin1String("pending") && !error.isEmpty());
    }

    bool operator==(const PrintJob&) const = default;
};

} // namespace norvan
