#pragma once

#include <QString>
#include <QStringList>

namespace norvan {

// Where the terminal keeps its database unless --data= names another file.
QString defaultDataPath();

// The first --data= switch wins; none gives the default path.
QString dataPathFrom(const QStringList& arguments);

} // namespace norvan
