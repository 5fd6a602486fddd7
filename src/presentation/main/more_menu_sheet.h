#pragma once

#include "presentation/shell/sheet.h"

#include <QStringList>

namespace norvan {

// The "Más" menu of the fixed buttons: one line per destination; answers with the name chosen.
// Opened under one session, it gives way to the session-changed notice when that session ends.
class MoreMenuSheet : public Sheet {
    Q_OBJECT

public:
    MoreMenuSheet(const QStringList& destinations, const QString& accessKey, QWidget* parent = nullptr);
};

} // namespace norvan
