/*
 * Drives the printer editor's model without a window: it picks modes and widths, presses steppers,
 * types text into the public fields and saves. Choices and steps change the device held by the
 * model, while the port and the own code page number stay text until save() turns them into
 * numbers, or sets an error and returns nothing. The tests start from a new printer or from a
 * stored one.
 */
#include "presentation/printing/printer_editor_model.h"

#include <gtest/gtest.h>

using namespace norvan;
using Stepper = PrinterEditorModel::Stepper;

namespace {

// Port 9200 and number 7 differ from the defaults, so a saved device shows whether a stored value
// was kept or a default slipped in.
PrinterDevice windowsPdf() {
    PrinterDeviceOptions options;
    options.mode = QStringLiteral("pdf");
    options.connection = QStringLiteral("windows");
    options.windowsName = QStringLiteral("Cocina antigua");
    options.codePageNumber = 7;
    return PrinterDevice(QStringLiteral("p1"), QStringLiteral("Cocina"), QString(), 9200, false, options);
}

} // namespace

TEST(PrinterEditorModelTest, ANewPrinterStartsOnTheNetworkWithTheDefaults) {
    PrinterEditorModel model;
    const PrinterDevice& d = model.device();
    EXPECT_EQ(model.title(), QStringLiteral("Nueva impresora"));
    EXPECT_TRUE(model.escpos());
    EXPECT_TRUE(model.network());
    EXPECT_EQ(model.port, QStringLiteral("9100"));
    EXPECT_EQ(d.width(), 80);
    EXPECT_EQ(d.columns(), 48);
    EXPECT_EQ(d.dots(), 576);
    EXPECT_EQ(d.codePage(), QStringLiteral("cp858"));
    EXPECT_EQ(d.cut(), QStringLiteral("parcial"));
    EXPECT_FALSE(d.beep() || d.comanderoBeep() || d.drawer());
    EXPECT_EQ(d.copies(), 1);
    EXPECT_EQ(d.drawerOffMs(), 200);
    EXPECT_TRUE(model.codeNumber.isEmpty());
}

TEST(PrinterEditorModelTest, ModeAndWidthChoicesCarryTheirDependentSettings) {
    PrinterEditorModel model;
    model.chooseMode(QStringLiteral("pdf"));
    EXPECT_EQ(model.device().connection(), QStringLiteral("windows"));
    EXPECT_FALSE(model.escpos());
    model.chooseMode(QStringLiteral("escpos"));
    EXPECT_EQ(model.device().connection(), QStringLiteral("windows")); // kept

    // The extra columns show that a new width overwrites a value changed by hand: 58 gives 32
    // columns and 384 dots whatever was set before.
    model.step(Stepper::columns, true);
    model.chooseWidth(58);
    EXPECT_EQ(model.device().columns(), 32);
    EXPECT_EQ(model.device().dots(), 384);
    // One step of 8 takes 384 to 392. Choosing 58 again would put 384 back if it were not ignored,
    // and the error would go too.
    model.step(Stepper::dots, true);
    model.setError(QStringLiteral("x"));
    model.chooseWidth(58); // already chosen: nothing changes
    EXPECT_EQ(model.device().dots(), 392);
    EXPECT_TRUE(model.error());
    model.chooseWidth(80);
    EXPECT_EQ(model.device().columns(), 48);
    EXPECT_EQ(model.device().dots(), 576);
    EXPECT_FALSE(model.error()); // a choice clears it
}

TEST(PrinterEditorModelTest, SteppersStopAtTheirLimits) {
    struct Case {
        Stepper stepper;
        int steps; // from the default, negative downwards
        int value;
        bool lower;
        bool raise;
    };
    const Case cases[] = {
        {Stepper::dots, 53, 1000, true, false},   // 576 + 53 × 8
        {Stepper::dots, 52, 992, true, true},     // 992 + 8 = 1000 still fits
        {Stepper::pulse, 41, 510, true, false},   // 100 + 41 × 10
        {Stepper::copies, 0, 1, false, true},     // the minimum
        {Stepper::copies, 9, 5, true, false},     // steps past the maximum do nothing
        {Stepper::columns, -40, 16, false, true}, // 48 − 32, then no further
    };
    for (const Case& c : cases) {
        PrinterEditorModel model;
        // The sign of steps gives the direction and its size the number of presses, so 0 checks
        // the untouched default.
        for (int i = 0; i < std::abs(c.steps); ++i)
            model.step(c.stepper, c.steps > 0);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(model.value(c.stepper), c.value);
        EXPECT_EQ(model.canLower(c.stepper), c.lower);
        EXPECT_EQ(model.canRaise(c.stepper), c.raise);
    }
    // 996 is off the 8-step grid, and 996 + 8 passes the maximum.
    PrinterDeviceOptions odd;
    odd.dots = 996;
    PrinterEditorModel model(
        PrinterDevice(QStringLiteral("p"), QStringLiteral("P"), QString(), 9100, false, odd));
    EXPECT_FALSE(model.canRaise(Stepper::dots));
}

TEST(PrinterEditorModelTest, SaveReadsTheNumbersOrSaysWhichOneIsNot) {
    struct Case {
        const char* port;
        const char* own;
        bool pdf;
        std::optional<QString> error;
        // Not looked at when an error is expected, hence the zeros.
        int savedPort;
        std::optional<int> savedOwn;
    };
    // 91OO ends in two letters O. 4294967298 is 2^32 + 2, which would pass as 2 if it were cut to
    // 32 bits. With the PDF printer a bad port falls back to 9200 and a bad own number to 7, an
    // empty own number clears the stored one, and good values are taken even though the fields are
    // hidden.
    const Case cases[] = {
        {" 9101 ", "", false, std::nullopt, 9101, std::nullopt},
        {"91OO", "", false, PrinterEditorModel::networkPortError, 0, std::nullopt},
        {"4294967298", "", false, PrinterEditorModel::networkPortError, 0, std::nullopt},
        {"9100", "2x", false, PrinterEditorModel::codeNumberError, 0, std::nullopt},
        {"9100", "4294967298", false, PrinterEditorModel::codeNumberError, 0, std::nullopt},
        {"9100", " 21 ", false, std::nullopt, 9100, 21},
        // PDF through a system printer: hidden port and own number keep their stored values.
        {"91OO", "", true, std::nullopt, 9200, std::nullopt},
        {"91OO", "x", true, std::nullopt, 9200, 7},
        {"9300", "30", true, std::nullopt, 9300, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.own);
        // nullopt gives the model of a new printer, ESC/POS over the network, where both fields
        // count.
        PrinterEditorModel model(c.pdf ? std::optional<PrinterDevice>(windowsPdf()) : std::nullopt);
        model.name = QStringLiteral("  Barra  ");
        model.host = QStringLiteral(" 127.0.0.1 ");
        model.port = QString::fromLatin1(c.port);
        model.codeNumber = QString::fromLatin1(c.own);
        const std::optional<PrinterDevice> saved = model.save();
        EXPECT_EQ(model.error(), c.error);
        // A device comes back exactly when there is no error.
        ASSERT_EQ(saved.has_value(), !c.error);
        if (!saved)
            continue;
        EXPECT_EQ(saved->name(), QStringLiteral("Barra"));
        EXPECT_EQ(saved->host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(saved->port(), c.savedPort);
        EXPECT_EQ(saved->codePageNumber(), c.savedOwn);
    }
}

TEST(PrinterEditorModelTest, OffersAStoredQueueNoLongerInstalledAndHintsTheCodePageNumber) {
    PrinterEditorModel model(windowsPdf());
    EXPECT_EQ(model.title(), QStringLiteral("Impresora"));
    // No installed queues are set yet, so the one choice is the queue the printer already names.
    // Once the installed list contains it, it is not added a second time.
    EXPECT_EQ(model.windowsChoices(), QStringList{QStringLiteral("Cocina antigua")});
    model.setInstalled({QStringLiteral("Oficina"), QStringLiteral("Cocina antigua")});
    EXPECT_EQ(model.windowsChoices(),
              (QStringList{QStringLiteral("Oficina"), QStringLiteral("Cocina antigua")}));

    // An unknown page gets the same hint as cp858.
    for (const auto& [page, hint] : {std::pair("cp858", "Vacío = 19"), std::pair("cp850", "Vacío = 2"),
                                     std::pair("wpc1252", "Vacío = 16"), std::pair("otra", "Vacío = 19")}) {
        model.chooseCodePage(QString::fromLatin1(page));
        EXPECT_EQ(model.codeNumberHint(), QString::fromUtf8(hint));
    }
}
