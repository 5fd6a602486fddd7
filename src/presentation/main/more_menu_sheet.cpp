/*
 * Lays out one button per destination in a scrolling column, with a fixed note beneath it. A click
 * finishes the sheet with that destination's name, and the form is tied to the access key it was
 * opened with.
 */
#include "presentation/main/more_menu_sheet.h"

#include "presentation/main/section_navigation.h"
#include "presentation/shell/sheet_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {

MoreMenuSheet::MoreMenuSheet(const QStringList& destinations, const QString& accessKey, QWidget* parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("main-destinations"));
    setRouteName(SectionNavigation::moreRoute);
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, QStringLiteral("Ir a…"));
    auto* options = new QWidget;
    QVBoxLayout* column = contentColumn(options, 4);
    for (const QString& name : destinations) {
        QPushButton* option = sheetButton(name, QStringLiteral("main-destination-") + name, options);
        option->setMinimumHeight(56);
        // The name is captured by value because the loop reference is gone by the time of the
        // click.
        connect(option, &QPushButton::clicked, this, [this, name] { finish(name); });
        column->addWidget(option);
    }
    layout->addWidget(sheetScroll(options, 360, form), 1);
    layout->addWidget(sheetText(QStringLiteral("Tickets e histórico están en Acciones → Documentos."),
                                QStringLiteral("main-destinations-note"), form));
    scopedForm(this, form, accessKey);
}

} // namespace norvan
