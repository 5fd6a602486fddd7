#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// The terminal's one CSV dialect, shared by the catalogue file and every export.
class CatalogueCsv {
public:
    // A byte order mark, then the rows joined by CR LF (none after the last), each its fields in
    // double quotes (inner ones doubled) joined by ";".
    static QString encode(const QList<QStringList>& rows);
};

} // namespace norvan
