#pragma once

#include "presentation/shell/sheet.h"

#include <QPointer>
#include <QString>

namespace norvan {

class AccessScope;
class PosStore;

// A dialog kept inside an access scope that keeps its content: while the session lacks the right
// it is hidden under "Acceso restringido", and whatever was typed shows again when the right
// returns. The dialog's answer is this sheet's.
class ScopedSheet : public Sheet {
    Q_OBJECT

public:
    ScopedSheet(PosStore& store, const QString& permission, Sheet* dialog, QWidget* parent = nullptr);

    Sheet* dialog() const { return m_dialog; }
    AccessScope* scope() const { return m_scope; }
    void dismiss() override;

private:
    QPointer<Sheet> m_dialog;
    AccessScope* m_scope;
};

} // namespace norvan
