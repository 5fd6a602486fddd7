#pragma once

#include <QString>

namespace norvan {

// The database, its copies and secret files are readable by their owner only.
void createOwnerOnlyFile(const QString& path);
void ensureOwnerOnlyFolder(const QString& path);

} // namespace norvan
