/*
 * Drives the printers page as a shown widget and compares what it displays with what its model
 * holds. The first test saves two printers, scrolls the list to its end, presses an assignment
 * button there and lets a scripted answer make the choice; the model, the question asked, the new
 * button and the scroll position are then checked. The second measures the line under the title at
 * two window widths. A scripted answer has to be queued before the click that asks for it.
 */
#include "presentation/printing/printers_page.h"

#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/printing/printers_page_model.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/theme.h"
#include "services/printing/print_service.h"
#include "support/eventually.h"
#include "support/fixed_shown.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace norvan;

// A choice far down "Qué imprime cada una" is made on a big-row list, and the page, drawn again
// after it, stays where it was scrolled to.
class PrintersPageWidgetTest : public test::SignedInState {};

TEST_F(PrintersPageWidgetTest, AChoiceOfPrinterIsAListOfRowsAndKeepsThePageScrolled) {
    QStringList printers;
    for (const char* name : {"Barra", "Cocina"})
        printers.append(PrinterOperations(*store).savePrinterDevice(
            PrinterDevice(QString(), QString::fromLatin1(name), QStringLiteral("127.0.0.1"), 9100, false)));
    // Comandas are already sent: nothing asks when a kitchen gets its printer.
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), Json(true));
    PosPrintService service;
    PrintersPage page(*store, service, prompts, {});
    page.resize(1024, 480);
    page.show();
    const test::WindowProbe ui{page};
    // Looked up again on each call instead of held, because the redraw after a choice may replace
    // the widget.
    const auto list = [&ui] { return ui.find<QScrollArea>(QStringLiteral("printers-list")); };
    ASSERT_EVENTUALLY(list() && list()->isVisible());
    const PrintTarget target = page.model().targets().last();
    // A maximum above 0 means the rows are taller than the view. With 0 there would be nothing to
    // scroll and the last check would pass whatever the page did.
    ASSERT_EVENTUALLY(list()->verticalScrollBar()->maximum() > 0);
    const int bottom = list()->verticalScrollBar()->maximum();
    list()->verticalScrollBar()->setValue(bottom);

    // The name ends in the printer now assigned, null for none. After the choice the same slot is
    // looked up again with Cocina's id in that place.
    auto* picker =
        ui.find<QPushButton>(QStringLiteral("assign-") + target.id + QStringLiteral("-primary-null"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->text(), QStringLiteral("Sin asignar (como antes)"));
    // An index into the buttons offered: 0 is unassigned, 1 Barra and 2 Cocina, so button 2
    // matches printers.at(1), a list with no unassigned entry.
    prompts.script(2); // Cocina
    picker->click();
    ASSERT_EVENTUALLY(page.model().assignment(target.id).primary == printers.at(1) && !page.model().busy());
    const ScriptedPrompts::Asked& asked = prompts.asked().last();
    EXPECT_EQ(asked.kind, QStringLiteral("choose"));
    EXPECT_EQ(asked.title, target.label + QStringLiteral(" · Principal"));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Sin asignar (como antes)"), QStringLiteral("Barra"),
                                          QStringLiteral("Cocina")}));
    ASSERT_EVENTUALLY(ui.find<QPushButton>(QStringLiteral("assign-") + target.id +
                                           QStringLiteral("-primary-") + printers.at(1)));
    ASSERT_EVENTUALLY_EQ(list()->verticalScrollBar()->value(), bottom);
}

// Beside ten fixed buttons «Añadir impresora» left the title a hundred pixels at 1024, and its
// line under it wrapped to three.
TEST_F(PrintersPageWidgetTest, TheTitleAndItsLineShowWholeBesideTenFixedButtons) {
    applyTheme(ThemeMode::light); // the program's font, whichever test ran before
    const test::FixedShown shown(10);
    PosPrintService service;
    PrintersPage page(*store, service, prompts, {});
    page.show();
    const test::WindowProbe ui{page};
    const QString line = QStringLiteral("Tickets, comandas y cajón · Fiscal no conectado");
    for (const int width : {1024, 1280}) {
        page.resize(width, 768);
        auto* title = ui.find<ElidedLabel>(QStringLiteral("printers-title"));
        ASSERT_TRUE(title);
        ASSERT_EVENTUALLY_EQ(title->text(), QStringLiteral("Impresoras"));
        const QList<QLabel*> lines = page.findChildren<QLabel*>();
        const auto under = std::find_if(lines.begin(), lines.end(),
                                        [&line](const QLabel* label) { return label->text() == line; });
        ASSERT_NE(under, lines.end());
        // A label at least as wide as its text's advance can hold the line in one row.
        EXPECT_GE((*under)->width(), (*under)->fontMetrics().horizontalAdvance(line)) << width;
        EXPECT_TRUE(ui.shown(QStringLiteral("printer-add"))) << width;
    }
}
