#include "data/printing/print_job_operations.h"
#include "presentation/main/main_frame.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/main/terminal_exit.h"
#include "presentation/printing/print_section.h"
#include "presentation/sale/tactil_sale_screen.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

using namespace norvan;

namespace {

class PrintSectionTest : public test::SignedInState {
protected:
    // A job of "postres", which has a printer unless told otherwise.
    void addJob(const QString& id, const QString& status, const QString& error,
                const QString& destination = QStringLiteral("postres")) {
        if (!test::countOf(db(), "SELECT COUNT(*) FROM orders"))
            openAccount(QStringLiteral("order-1"), QStringLiteral("Mesa 1"));
        test::setOption(db(), QStringLiteral("printer_postres"), QStringLiteral("Cola"));
        sql::exec(
            db(),
            "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
            "VALUES (?, ?, '1 x Flan', 'order-1', ?, 1, ?, '2026-12-15T05:00:00.000Z')",
            id, destination, status, error);
        reload();
    }
};

} // namespace

TEST_F(PrintSectionTest, TheWarningStripFollowsTheJobsOnTheFrameAndTheTouchSale) {
    MainFrame frame(*state);
    frame.resize(1280, 800);
    frame.show();
    TactilSaleScreen sale(*state);
    sale.resize(1280, 800);
    sale.show();
    const auto shown = [](QWidget& screen) {
        QWidget* strip = test::WindowProbe(screen).find(QStringLiteral("print-warnings"));
        return strip && strip->isVisibleTo(&screen);
    };
    frame.redraw();
    sale.redraw();
    EXPECT_FALSE(shown(frame));
    EXPECT_FALSE(shown(sale));
    const auto areaAt = [&frame] {
        QCoreApplication::processEvents();
        return test::WindowProbe(frame).find(QStringLiteral("main-section-area"))->geometry();
    };
    const QRect area = areaAt();
    EXPECT_EQ(state->terminalExit().pendingNote(), QString());

    addJob(QStringLiteral("j1"), QStringLiteral("pending"), QString());
    frame.redraw();
    sale.redraw();
    EXPECT_FALSE(shown(frame)); // pending without an error needs no look
    addJob(QStringLiteral("j2"), QStringLiteral("pending"), QStringLiteral("Sin papel."));
    frame.redraw();
    sale.redraw();
    EXPECT_TRUE(shown(frame));
    EXPECT_TRUE(shown(sale));
    // Leaving the program says what still waits to print: what «Reimprimir pendientes» would send,
    // not a ticket no printer takes, nor one of unknown outcome.
    addJob(QStringLiteral("j3"), QStringLiteral("pending"), QString(), QStringLiteral("plancha"));
    addJob(QStringLiteral("j4"), QStringLiteral("uncertain"), QStringLiteral("Resultado incierto."));
    EXPECT_EQ(PrintJobOperations(*store).pendingJobsToPrint().size(), 2);
    EXPECT_EQ(state->terminalExit().pendingNote(),
              QStringLiteral("Quedan 2 tickets por imprimir: siguen en la cola de Impresión."));
    frame.redraw();
    sale.redraw();
    // On the frame it lies over the bar's name: the rail and the tables stay where they were, and
    // it covers none of the bar's controls but the employee's button, which the fixed «PIN» repeats.
    EXPECT_EQ(areaAt(), area);
    QWidget* strip = test::WindowProbe(frame).find(QStringLiteral("print-warnings"));
    const QRect stripAt(strip->mapTo(&frame, QPoint()), strip->size());
    for (auto* control :
         test::WindowProbe(frame).find(QStringLiteral("main-app-bar"))->findChildren<QAbstractButton*>())
        if (control->isVisible() && !strip->isAncestorOf(control) && !control->objectName().isEmpty() &&
            control->objectName() != QStringLiteral("active-waiter"))
            EXPECT_FALSE(stripAt.intersects(QRect(control->mapTo(&frame, QPoint()), control->size())))
                << control->objectName().toStdString();

    test::WindowProbe(frame).click(QStringLiteral("print-warnings-review"));
    ASSERT_EVENTUALLY(state->navigation().sectionIndex() ==
                          state->navigation().sectionNames().indexOf(QStringLiteral("Impresión")) &&
                      !state->busy());
}

TEST_F(PrintSectionTest, CardsOfferWhatTheirStatusAllowsAndManagersTheSettings) {
    addJob(QStringLiteral("u"), QStringLiteral("uncertain"), QStringLiteral("Resultado incierto."));
    PrintSection section(*state);
    const test::WindowProbe ui{section};
    EXPECT_EQ(ui.text(QStringLiteral("print-subtitle")),
              QStringLiteral("1 trabajo por revisar · Nunca se borran al fallar"));
    EXPECT_EQ(ui.text(QStringLiteral("print-job-title-u")),
              QStringLiteral("Postres · Resultado desconocido"));
    EXPECT_TRUE(ui.find<QPushButton>(QStringLiteral("print-confirm-u")));
    EXPECT_EQ(ui.find<QPushButton>(QStringLiteral("print-send-u"))->text(),
              QStringLiteral("Enviar a configurada"));
    EXPECT_TRUE(ui.find<QPushButton>(QStringLiteral("print-settings")));
    EXPECT_FALSE(ui.find<QPushButton>(QStringLiteral("print-pending")));

    // A ticket no printer takes is listed apart, after the one to look at, and offers no send to a
    // printer it does not have; with nothing that can print, nothing to send again either.
    const auto redrawn = [&section] {
        section.redraw();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    addJob(QStringLiteral("n"), QStringLiteral("pending"), QString(), QStringLiteral("plancha"));
    redrawn();
    EXPECT_EQ(ui.text(QStringLiteral("print-subtitle")),
              QStringLiteral("1 trabajo por revisar · Nunca se borran al fallar"));
    EXPECT_EQ(ui.text(QStringLiteral("print-job-title-n")), QStringLiteral("Plancha · Sin impresora"));
    EXPECT_FALSE(ui.find<QPushButton>(QStringLiteral("print-send-n")));
    EXPECT_TRUE(ui.find<QPushButton>(QStringLiteral("print-choose-n")));
    EXPECT_FALSE(ui.find<QPushButton>(QStringLiteral("print-pending")));
    const auto top = [&ui](const char* name) {
        QWidget* found = ui.find(QString::fromLatin1(name));
        return found->mapTo(found->window(), QPoint()).y();
    };
    EXPECT_LT(top("print-job-u"), top("print-apart-title"));
    EXPECT_LT(top("print-apart-title"), top("print-job-n"));
    // Once its destination has a printer, it waits to print with the rest.
    test::setOption(db(), QStringLiteral("printer_plancha"), QStringLiteral("Cola"));
    reload();
    redrawn();
    EXPECT_EQ(ui.text(QStringLiteral("print-job-title-n")), QStringLiteral("Plancha · Pendiente"));
    EXPECT_FALSE(ui.find(QStringLiteral("print-apart-title")));
    EXPECT_TRUE(ui.find<QPushButton>(QStringLiteral("print-pending")));

    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json::object());
    signInAs(waiterId);
    ASSERT_FALSE(managerSession(state->store()));
    section.redraw();
    ASSERT_EVENTUALLY(!ui.find<QPushButton>(QStringLiteral("print-settings")));
}
