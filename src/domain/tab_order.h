#pragma once

#include "domain/order_line.h"
#include "domain/print_job.h"
#include "domain/tariff.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace norvan {

// Items counted under one family name, in the order the families first appear on the account.
struct FamilyCount {
    QString family;
    qint64 count = 0;

    bool operator==(const FamilyCount&) const = default;
};

// What became of the preparation ticket of a sent line that did not print: failed (still pending
// after an attempt), of unknown outcome (the paper may have come out), or waiting for good because
// its destination has no printer. In that order of weight.
enum class TicketPrint { failed, uncertain, noPrinter };
// «Sin imprimir», «Impresión incierta», «Sin impresora».
QString ticketPrintText(TicketPrint print);

struct TabOrder;
// How an account whose bill was asked says so: «Cuenta pedida», or «Pre-cuenta desfasada» once the
// paper the guest holds no longer states its total.
QString billRequestedText(const TabOrder& order);

// An account. The account loader fills it from several tables, so it has no fromRow; the sale
// screen also builds an unsaved one (empty id) before the first product is added.
struct TabOrder {
    QString id;
    QString label;
    std::optional<QString> tableId; // none for a bar account
    Tariff tariff = Tariff::barra;
    QList<OrderLine> lines; // in insertion order
    qint64 paid = 0;
    bool billRequested = false;
    // The total the last pre-bill printed; none for one asked before it was kept.
    std::optional<qint64> billRequestedTotal;
    std::optional<qint64> partAmount; // next part of a running equal-parts plan
    QString partLabel;                // "Parte 2/3"; empty when no plan runs
    QString tariffId;
    QString allergy;
    qint64 guests = 0;
    std::optional<QDateTime> lastSentAt; // local time
    std::optional<QDateTime> createdAt;  // local time
    QStringList tables;                  // joined tables
    QStringList notes;
    // Sent lines whose preparation ticket did not print, by line id; the loader fills it.
    QHash<QString, TicketPrint> unprinted;
    // A notice about the account itself (its allergy, its notes) that did not print; the loader
    // fills it.
    std::optional<TicketPrint> unprintedNotice;

    qint64 total() const;
    qint64 pending() const { return total() - paid; }
    // The printed pre-bill no longer states this account's total (a unit added or voided, a discount).
    bool preBillOutdated() const {
        return billRequested && billRequestedTotal && *billRequestedTotal != total();
    }
    qint64 unsent() const;
    qint64 itemCount() const;
    QList<FamilyCount> itemCountByFamily() const;
    qint64 firstCourse() const;
    QString effectiveTariff() const { return tariffId.isEmpty() ? tariffName(tariff) : tariffId; }
    // Marks the lines of this account that `jobs`, preparation tickets left unprinted, carry (their
    // links, wherever the job was queued). A job that needs no attention is one still pending for a
    // destination without a printer. A line on two tickets keeps the weightier mark. A notice of this
    // account that carries no line marks the account.
    void markUnprinted(const QList<PrintJob>& jobs);

    // Column readers for the account loader. An instant column gives local time, none when null or
    // unreadable. The notes column gives its texts; null or anything but a JSON list gives none,
    // and an element that is not a text is skipped rather than losing the other notes.
    static std::optional<QDateTime> localTimeFromColumn(const QVariant& value);
    static QStringList notesFromColumn(const QVariant& value);

    bool operator==(const TabOrder&) const = default;
};

} // namespace norvan
