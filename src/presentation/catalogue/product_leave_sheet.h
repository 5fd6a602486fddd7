#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/sheet.h"

class QLabel;
class QPushButton;

namespace norvan {

// "Cambios sin guardar" before the article form drops its changes. Once the terminal's session
// differs from the one it opened under, it only says so and keeps the form open.
class ProductLeaveSheet : public Sheet {
    Q_OBJECT

public:
    explicit ProductLeaveSheet(ProductLeaveRequest request, QWidget* parent = nullptr);

private:
    void follow(const QString& key);

    ProductLeaveRequest m_request;
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_discard;
    QPushButton* m_save;
};

} // namespace norvan
