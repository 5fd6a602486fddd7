#pragma once

#include "data/catalogue/catalogue_csv_operations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// One data record of a catalogue file as the preview judged it.
struct CatalogueCsvRow {
    // The header is record 1.
    int row = 0;
    // The name the record gives, read or not: a refused row is shown by it.
    QString name;
    std::optional<CatalogueCsvRecord> values;
    std::optional<QString> error;
};

// The terminal's one CSV dialect, shared by the catalogue file and every export, and the
// catalogue file itself: written by the terminal, edited outside, read back.
class CatalogueCsv {
public:
    static const QStringList header;

    // A byte order mark, then the rows joined by CR LF (none after the last), each its fields in
    // double quotes (inner ones doubled) joined by ";". A field a spreadsheet would run as a
    // formula (a start of "=", "+", "@", a tab, a carriage return, or "-" where the field is not a
    // number or an amount) gets an apostrophe in front.
    static QString encode(const QList<QStringList>& rows);
    // The records of a text in that dialect, also with bare line feeds or without the mark; the
    // apostrophe that encode put in front of a field is taken off again, and a carriage return
    // stays only inside quotes.
    static QList<QStringList> decode(const QString& text);

    // The active catalogue.
    static QString exportCsv(PosStore& store);
    // Reads only; no permission.
    static QList<CatalogueCsvRow> preview(PosStore& store, const QString& text);
    // All records or none; returns how many. Needs editCatalogue.
    static int importCsv(PosStore& store, const QString& text);
};

} // namespace norvan
