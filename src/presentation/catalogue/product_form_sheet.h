#pragma once

#include "presentation/shell/sheet.h"

namespace norvan {

// The sheet that holds the article form or its browser. A close that does not come from the form's
// own buttons (Escape, the fixed buttons' navigation) goes through the form's guard, so typed
// changes are never dropped unasked.
class ProductFormSheet : public Sheet {
    Q_OBJECT

public:
    explicit ProductFormSheet(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void dismiss() override;
};

} // namespace norvan
