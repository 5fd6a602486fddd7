/*
 * Checks the printer driver against a fake print queue that notes the call it got and answers yes
 * or no after a set wait. The queue's answer has to come back as the result of the awaited send,
 * and a queue slower than the driver's limit has to end in SystemPrintTimeout.
 */
#include "services/printing/printer_driver.h"
#include "support/await_task.h"
#include "support/qt_printers.h"

#include <QThread>
#include <gmock/gmock.h>

using namespace norvan;
using namespace std::chrono_literals;

namespace {

// A system printer that records what it was handed and answers after a delay.
class FakeSystemPrinter : public RawPrintQueue {
public:
    FakeSystemPrinter(bool accept, std::chrono::milliseconds delay) : m_accept(accept), m_delay(delay) {}
    int writeRaw(const QString&, const QByteArray&) const override { return notSent; }
    bool printPdf(const QString& printer, const QByteArray& pdf, double width, double margin) const override {
        QThread::msleep(static_cast<unsigned long>(m_delay.count()));
        // The first arg call fills %1 and %2 together, and the next two fill %3 with the width and
        // %4 with the margin.
        m_seen = QStringLiteral("%1|%2|%3|%4").arg(printer, QString::fromLatin1(pdf)).arg(width).arg(margin);
        return m_accept;
    }
    QList<SystemPrinter> printers() const override { return {}; }
    mutable QString m_seen;

private:
    bool m_accept;
    std::chrono::milliseconds m_delay;
};

TEST(PrinterDriver, HandsThePdfAndPageFormatOverUnchanged) {
    const PrintPageFormat format{226.5, 14.25};
    const auto accepting = std::make_shared<FakeSystemPrinter>(true, 0ms);
    EXPECT_TRUE(
        test::awaitTask(PrinterDriver(accepting, 1s).send(QStringLiteral("Caja"), "%PDF-1.4", format)));
    EXPECT_EQ(accepting->m_seen, "Caja|%PDF-1.4|226.5|14.25");

    const auto refusing = std::make_shared<FakeSystemPrinter>(false, 0ms);
    EXPECT_FALSE(test::awaitTask(PrinterDriver(refusing, 1s).send(QStringLiteral("Caja"), "%PDF", format)));

    const auto slow = std::make_shared<FakeSystemPrinter>(true, 500ms);
    // The queue sleeps 500 ms against a limit of 50 ms, so the limit runs out first.
    EXPECT_THROW(test::awaitTask(PrinterDriver(slow, 50ms).send(QStringLiteral("Caja"), "%PDF", format)),
                 SystemPrintTimeout);
}

} // namespace
