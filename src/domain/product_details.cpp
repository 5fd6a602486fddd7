#include "domain/product_details.h"

namespace norvan {

const QStringList& allergenLabels() {
    static const QStringList labels = {
        QStringLiteral("Gluten"),     QStringLiteral("Crustáceos"),
        QStringLiteral("Huevos"),     QStringLiteral("Pescado"),
        QStringLiteral("Cacahuetes"), QStringLiteral("Soja"),
        QStringLiteral("Leche"),      QStringLiteral("Frutos de cáscara"),
        QStringLiteral("Apio"),       QStringLiteral("Mostaza"),
        QStringLiteral("Sésamo"),     QStringLiteral("Sulfitos"),
        QStringLiteral("Altramuces"), QStringLiteral("Moluscos"),
    };
    return labels;
}

bool isAllergenLabel(const QString& text) {
    return allergenLabels().contains(text);
}

} // namespace norvan
