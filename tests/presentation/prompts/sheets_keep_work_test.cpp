/*
 * Checks, for a table of sheets that take input, that a tap beside the sheet loses none of the
 * work in it. A case opens its sheet, puts some work in and reads that work back as text; one loop
 * runs them all through SheetDriver. The driver queues the steps, waits on the sheet's task and
 * closes the sheet once the steps are done, so the call must end without an answer. Since the
 * sheets answer with different types, each is reduced to whether there was an answer at all.
 */
#include "presentation/payment/payment_entry.h"
#include "presentation/printing/printer_editor.h"
#include "sheet_driver.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QLineEdit>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

namespace {

// Gives prompts with different answer types one common signature, so they fit in the same table.
// The value itself is dropped.
template <typename T> QCoro::Task<bool> answered(QCoro::Task<std::optional<T>> call) {
    const std::optional<T> answer = co_await std::move(call);
    co_return answer.has_value();
}

// Shows the editor on the navigator directly and turns its result into the same bool as answered()
// does. The result lives in a shared slot, so it can be read after the sheet has closed without
// touching the editor.
QCoro::Task<bool> printerEditor(SheetDriver& d) {
    auto answer = std::make_shared<std::optional<PrinterDevice>>();
    // Reports no installed printers, so the case does not depend on the machine it runs on.
    const PrinterEditor::Installed installed = []() -> QCoro::Task<QStringList> { co_return QStringList(); };
    auto* editor = new PrinterEditor(std::nullopt, std::nullopt, installed, answer, d.prompts);
    co_await d.navigator.showSheet(editor);
    co_return answer->has_value();
}

// An empty id takes the first line edit in the sheet. setText sends no key events, so it needs no
// focus and leaves the physical-keyboard flag alone.
void type(SheetDriver& d, const QString& id, const QString& text) {
    auto* field = id.isEmpty() ? d.sheet()->findChild<QLineEdit*>() : d.find<QLineEdit>(id);
    ASSERT_TRUE(field) << qPrintable(id);
    field->setText(text);
}

// A missing field reads as the same placeholder before and after the work, so the loop's check
// that the two differ catches it.
QString typed(SheetDriver& d, const QString& id) {
    auto* field = id.isEmpty() ? d.sheet()->findChild<QLineEdit*>() : d.find<QLineEdit>(id);
    return field ? field->text() : QStringLiteral("<no %1>").arg(id);
}

// A tap on the dimmed screen well beside the sheet.
void tapBeside(SheetDriver& d) {
    Sheet* sheet = d.sheet();
    QWidget* backdrop = sheet->parentWidget();
    // 100 px to the left at mid-height if there is room, else the corner: a sheet at x 312 is
    // tapped at x 212, one at x 60 at (3, 3). Sheet geometry and click share the backdrop's
    // coordinates.
    const QPoint point =
        sheet->x() >= 100 ? QPoint(sheet->x() - 100, sheet->geometry().center().y()) : QPoint(3, 3);
    // A tap that landed on the sheet would leave it open anyway and prove nothing.
    ASSERT_FALSE(sheet->geometry().contains(point));
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, point);
}

} // namespace

// Each sheet that takes input, with some work in it: a tap beside it leaves it open with the work.
TEST(SheetsKeepWork, ATapBesideASheetWithWorkLeavesItOpen) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>(SheetDriver&)> open;
        std::function<void(SheetDriver&)> work;
        std::function<QString(SheetDriver&)> held; // read before and after the tap
    };
    // These build the reader for a case. The id is captured by value because the reader is called
    // long after the builder has returned.
    const auto field = [](QString id) { return [id](SheetDriver& d) { return typed(d, id); }; };
    const auto label = [](QString id) { return [id](SheetDriver& d) { return d.text(id); }; };
    const Case cases[] = {
        {"a text",
         [](SheetDriver& d) {
             TextRequest request;
             request.title = QStringLiteral("Mesa");
             return answered(d.prompts.text(request));
         },
         [](SheetDriver& d) { type(d, {}, QStringLiteral("Terraza 4")); }, field({})},
        {"a PIN",
         [](SheetDriver& d) {
             PinRequest request;
             request.title = QStringLiteral("PIN");
             return answered(d.prompts.pin(request));
         },
         [](SheetDriver& d) { type(d, {}, QStringLiteral("12")); }, field({})},
        {"the account's notes", [](SheetDriver& d) { return answered(d.prompts.accountNotes({})); },
         [](SheetDriver& d) {
             type(d, QStringLiteral("account-notes-free"),
                  QStringLiteral("Traer el postre con una vela y cantar cumpleaños"));
         },
         field(QStringLiteral("account-notes-free"))},
        {"the free item",
         [](SheetDriver& d) {
             FreeItemRequest request;
             request.destinations = {QStringLiteral("barra")};
             return answered(d.prompts.freeItem(request));
         },
         [](SheetDriver& d) {
             type(d, QStringLiteral("free-item-name"), QStringLiteral("Tarta casera"));
             type(d, QStringLiteral("free-item-price"), QStringLiteral("4,50"));
         },
         [](SheetDriver& d) -> QString {
             // Both fields are joined, so losing either one changes the text.
             return typed(d, QStringLiteral("free-item-name")) + typed(d, QStringLiteral("free-item-price"));
         }},
        {"the invoice form",
         [](SheetDriver& d) {
             return answered(
                 d.prompts.invoice({Receipt{QStringLiteral("r1"), QStringLiteral("T-1"), QString(), 1250, {}},
                                    QStringLiteral("factura")}));
         },
         [](SheetDriver& d) { type(d, QStringLiteral("invoice-name"), QStringLiteral("Bar Sol S.L.")); },
         field(QStringLiteral("invoice-name"))},
        {"split units",
         [](SheetDriver& d) {
             SplitUnitsRequest request;
             OrderLine line;
             line.id = QStringLiteral("a");
             line.name = QStringLiteral("Caña");
             // Three units leave room for the two taps on the "more" button.
             line.quantity = 3;
             request.order.lines.append(line);
             return answered(d.prompts.splitUnits(request));
         },
         [](SheetDriver& d) { d.tap(QStringLiteral("split-units-more-a"), 2); },
         label(QStringLiteral("split-units-count-a"))},
        {"the payment",
         [](SheetDriver& d) {
             PaymentDialogInputs in;
             // Tendering 2000 against 950 leaves 1050 in change, so the change label shows whether
             // the tendered amount survived.
             in.remaining = 950;
             in.methods = {kPayCash, kPayCard};
             in.defaultMethod = kPayCash;
             in.askTendered = true;
             return answered(d.prompts.payment(in));
         },
         [](SheetDriver& d) { d.tap(QStringLiteral("payment-tender-2000")); },
         label(QStringLiteral("payment-change"))},
        {"a new printer", printerEditor,
         [](SheetDriver& d) {
             type(d, QStringLiteral("printer-host"), QStringLiteral("192.168.1.50"));
             d.tap(QStringLiteral("printer-drawer"));
         },
         [](SheetDriver& d) -> QString {
             // The box is added to the host as + or -, so one string covers both pieces of work.
             auto* drawer = d.find<QCheckBox>(QStringLiteral("printer-drawer"));
             return typed(d, QStringLiteral("printer-host")) +
                    (drawer && drawer->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
         }},
    };
    for (const Case& c : cases) {
        SheetDriver d(QSize(1024, 768));
        // The steps run from a timer while run() waits, and they finish before it returns, so
        // capturing the case by reference is sound.
        const bool answer = d.run(c.open(d), [&c](SheetDriver& d) {
            ASSERT_TRUE(d.sheet()) << c.name;
            Sheet* sheet = d.sheet();
            const QString untouched = c.held(d);
            c.work(d);
            const QString work = c.held(d);
            // If the work left no trace, the comparison after the tap would pass without meaning
            // anything.
            EXPECT_NE(work, untouched) << c.name;
            tapBeside(d);
            // Gives a close that was merely queued by the tap the chance to happen before the
            // sheets are counted.
            QCoreApplication::processEvents();
            EXPECT_EQ(d.navigator.sheetCount(), 1) << c.name;
            // Compares the pointer as well, since a count of one would also fit a new sheet opened
            // in place of the old.
            ASSERT_EQ(d.sheet(), sheet) << c.name;
            EXPECT_EQ(c.held(d), work) << c.name;
        });
        EXPECT_FALSE(answer) << c.name << ": closed by Escape at the end, it answers nothing";
    }
}
