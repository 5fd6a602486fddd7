#pragma once

#include "domain/print_job.h"

#include <QList>
#include <QString>
#include <functional>

namespace norvan {

// One job's card in "Impresión": what it says and which buttons it offers.
struct PrintJobCard {
    QString id;
    QString title; // the printer's name for the destination, " · ", what became of it
    QString content;
    QString error;
    QString outcome;           // what the printer or the employee said of a job that left: no failure
    bool confirmPaper = false; // "Ya está impresa"
    QString sendLabel;         // "Reimprimir", "Enviar a configurada", or none when no printer takes it
};

// The preparation tickets as the print section reads them, without widgets: labels, what is to
// review, what needs attention and the cards.
class PrintJobsModel {
public:
    // The name a destination's tickets print under.
    using NameOf = std::function<QString(const QString& destination)>;

    static const QString emptyText;
    static const QString note;
    static const QString warningText;
    static const QString apartTitle;
    static const QString apartText;

    PrintJobsModel(QList<PrintJob> jobs, NameOf nameOf);

    static QString printLabel(const QString& status);
    // The status label, or for a job handed over what its printer answered.
    static QString outcomeLabel(const PrintJob& job);
    // Not yet handed to a queue nor checked by a person, and with a printer to go to: a ticket no
    // printer takes is listed apart.
    static bool toReview(const PrintJob& job);
    // Any job that needs attention: the strip asks to look at it.
    static bool hasPrintWarnings(const QList<PrintJob>& jobs);
    // The paper may already have come out: sending again asks "Posible duplicado" first.
    static bool mayBeDuplicate(const PrintJob& job);

    const QList<PrintJob>& jobs() const { return m_jobs; }
    // The jobs to review and those printed, in the queue's order; then the tickets no printer takes.
    QList<PrintJob> listed() const;
    QList<PrintJob> apart() const;
    int toReviewCount() const;
    QString subtitle() const;
    PrintJobCard card(const PrintJob& job) const;

private:
    QList<PrintJob> m_jobs;
    NameOf m_nameOf;
};

} // namespace norvan
