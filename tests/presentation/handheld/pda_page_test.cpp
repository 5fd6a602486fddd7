/*
 * Tests the handhelds page as widgets on a real terminal window, with a local server behind it and
 * timers that move only when told. Buttons are found by their ids and clicked, and since pages,
 * sheets and actions settle through the event loop, results are mostly awaited and not read at
 * once. The tests cover the column layout, the periodic refresh, linking and withdrawing a device,
 * and the assignment sheet. The last one paints a QR code and compares its pixels with its
 * modules.
 */
#include "presentation/handheld/pda_page.h"

#include "presentation/handheld/pair_qr.h"
#include "presentation/handheld/pda_assignment_sheet.h"
#include "presentation/handheld/pda_pairing_page.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/window/terminal_window.h"
#include "services/handheld/pda_server_fixture.h"
#include "support/manual_timers.h"
#include "support/silent_host.h"
#include "support/window_probe.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace norvan::test {
namespace {

// The handhelds page on the terminal window over the handheld server's test terminal, its ticker
// on manual timers; the server listens on loopback once a test starts it.
class PdaPageTest : public PdaServerTest {
protected:
    // The terminal's access key goes into the shared TerminalAccess instance before any page
    // opens, and the window gets a home widget for pages to be pushed over.
    void SetUp() override {
        PdaServerTest::SetUp();
        server = std::make_unique<PdaServer>(*terminal, options());
        TerminalAccess::instance().set(terminal->accessKey());
        window.navigator()->setHome(new QWidget);
        window.resize(1280, 800);
        window.show();
    }
    // The page refers to the server and the terminal, so it has to go first. A new home clears the
    // pages, and the posted deletions are carried out by hand because no event loop runs at this
    // point to do it.
    void TearDown() override {
        window.navigator()->setHome(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PdaServerTest::TearDown();
    }
    // Opens the page over the home widget. Its closing callback deletes it with deleteLater(), so
    // the object survives until the click or signal that led there has returned.
    PdaPage& openPage() {
        PdaPageModel::Options made;
        made.addresses = [] { return QStringList{QStringLiteral("127.0.0.1")}; };
        made.testLoopback = true;
        auto* page = new PdaPage(
            *terminal, window.prompts(), *server, [] {},
            [this] {
                // The pointer is empty if the page has already been deleted, in which case there
                // is nothing to do.
                if (m_page)
                    m_page->deleteLater();
            },
            made, timers);
        m_page = page;
        window.navigator()->push(page);
        return *page;
    }
    QString labelText(const QString& id) const { return ui.text(id); }
    // The page scrolls under a dragged finger, which holds a synthetic press back: the button's
    // own click, once it shows and may be tapped.
    void tap(const QString& id) {
        // The wait matters because click() does nothing on a disabled button: the tap would be
        // lost and the test would fail later, far from the cause.
        QAbstractButton* button = nullptr;
        ASSERT_EVENTUALLY((button = ui.find<QAbstractButton>(id)) && button->isVisible() &&
                          button->isEnabled())
            << id.toStdString();
        button->click();
    }

    // Members are built in this order: the window needs the host, and the probe needs the window.
    SilentHost host;
    TerminalWindow window{host};
    WindowProbe ui{window};
    ManualTimers timers;

private:
    QPointer<PdaPage> m_page;
};

// 1280 is the first width with two columns and 1279 the last with one, so both sides of the limit
// are tested.
TEST_F(PdaPageTest, TwoColumnsFromTheFullWidth) {
    PdaPage& page = openPage();
    for (const auto& [width, two] : {std::pair{1280, true}, {1279, false}, {1600, true}, {1024, false}}) {
        page.resize(width, 768);
        // The new size has to pass through the layouts before positions are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.twoColumns(), two) << width;
        QWidget* link = ui.find(QStringLiteral("pda-link"));
        QWidget* devices = ui.find(QStringLiteral("pda-devices"));
        // Both corners are mapped to the page, because the two blocks may sit in different parents
        // and their own positions could not be compared.
        const QPoint linkAt = link->mapTo(&page, QPoint());
        const QPoint devicesAt = devices->mapTo(&page, QPoint());
        if (two)
            EXPECT_GT(devicesAt.x(), linkAt.x() + link->width() - 1) << width;
        else
            EXPECT_GE(devicesAt.y(), linkAt.y() + link->height()) << width;
    }
}

// A server stopped elsewhere shows as stopped at the next tick, though nothing reloads.
TEST_F(PdaPageTest, AServerStoppedElsewhereShowsAtTheNextTick) {
    // Started before the page opens, so the page first shows a running server and can then fall
    // behind.
    awaitTask(server->start(QStringLiteral("127.0.0.1"), 0, true));
    openPage();
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("pda-status")));
    EXPECT_TRUE(
        labelText(QStringLiteral("pda-status")).startsWith(QStringLiteral("Servidor local encendido · ")));
    EXPECT_EQ(ui.text(QStringLiteral("pda-device-status-") + kPhone),
              QStringLiteral("Sin conexión desde que se encendió el servidor"));
    awaitTask(server->stop());
    // The page has not heard of the stop yet, so the old text is expected here. It makes sure that
    // the change below comes from the tick.
    EXPECT_TRUE(
        labelText(QStringLiteral("pda-status")).startsWith(QStringLiteral("Servidor local encendido")));
    // Moves the manual timers by five seconds, which fires the page's ticker without any real
    // waiting.
    timers.advance(5000);
    EXPECT_EQ(labelText(QStringLiteral("pda-status")), QStringLiteral("Servidor local apagado"));
    ASSERT_EVENTUALLY(ui.text(QStringLiteral("pda-device-status-") + kPhone) ==
                      QStringLiteral("Servidor apagado"));
    // The same tick must also update the buttons that need a running server, not only the texts.
    EXPECT_FALSE(ui.find<QPushButton>(QStringLiteral("pda-create-qr"))->isEnabled());
    EXPECT_FALSE(ui.find<QPushButton>(QStringLiteral("pda-show-qr-") + kPhone)->isEnabled());
}

// Walks through the owner's work in order: the download code, starting the server, pairing a
// handheld and withdrawing another. Later steps depend on earlier ones, as a link can be created
// only while the server runs.
TEST_F(PdaPageTest, OwnerLinksAndWithdrawsADeviceByTouch) {
    openPage();
    tap(QStringLiteral("pda-download-kitchen"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("kitchen-download-qr")));
    tap(QStringLiteral("pda-download-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), PdaPageModel::downloadLink(true));
    // Copying the link must not close the sheet, which goes only with its own button.
    EXPECT_TRUE(ui.shown(QStringLiteral("kitchen-download-qr")));
    tap(QStringLiteral("pda-download-close"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("pda-download-sheet")));

    tap(QStringLiteral("pda-power"));
    ASSERT_EVENTUALLY(server->running());
    tap(QStringLiteral("pda-create-qr"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("pda-pairing-qr")));
    auto* pairing = ui.find<PdaPairingPage>(QStringLiteral("pda-pairing-page"));
    // The code in letters stays hidden behind the QR until the owner asks to enter it by hand.
    EXPECT_FALSE(ui.shown(QStringLiteral("pda-pairing-code")));
    tap(QStringLiteral("pda-pairing-manual"));
    EXPECT_TRUE(ui.shown(QStringLiteral("pda-pairing-code")));
    tap(QStringLiteral("pda-pairing-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ui.text(QStringLiteral("pda-pairing-code")));
    EXPECT_TRUE(ui.text(QStringLiteral("pda-pairing-code")).startsWith(QStringLiteral("NORVAN-PDA1:")));
    // Becomes empty when the page is destroyed, which is how the wait below knows that it is
    // really gone and not just hidden.
    const QPointer<QWidget> gone(pairing);
    tap(QStringLiteral("pda-pairing-back"));
    ASSERT_EVENTUALLY(!gone);
    ASSERT_EVENTUALLY(ui.find<QPushButton>(QStringLiteral("pda-create-qr"))->isEnabled());

    tap(QStringLiteral("pda-revoke-") + kOther);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("pda-revoke-confirm")));
    tap(QStringLiteral("pda-revoke-confirm"));
    // The device stays on the page with its new text, but a withdrawn link has no connection to
    // report and nothing more to withdraw.
    ASSERT_EVENTUALLY(ui.text(QStringLiteral("pda-device-text-") + kOther) ==
                      QStringLiteral("Enlace retirado"));
    EXPECT_FALSE(ui.find(QStringLiteral("pda-revoke-") + kOther));
    EXPECT_FALSE(ui.find(QStringLiteral("pda-device-status-") + kOther));
}

TEST_F(PdaPageTest, AskingWhoEntersTurnsAutomaticEntryOff) {
    PdaAssignmentRequest request;
    request.label = QStringLiteral("Sala");
    request.employees = {{QStringLiteral("Ana"), QStringLiteral("w1")},
                         {QStringLiteral("Luis"), QStringLiteral("w2")}};
    request.employee = QStringLiteral("w1");
    request.automatic = true;
    // Shared between the test and the sheet, so the answer can be read whatever becomes of the
    // sheet after it is accepted.
    auto answer = std::make_shared<std::optional<PdaAssignment>>();
    (void)window.navigator()->showSheet(new PdaAssignmentSheet(*terminal, window.prompts(), request, answer));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("pda-assignment-employee")));
    auto* employee = ui.find<ChoicePicker>(QStringLiteral("pda-assignment-employee"));
    auto* automatic = ui.find<QCheckBox>(QStringLiteral("pda-assignment-automatic"));
    EXPECT_EQ(employee->currentText(), QStringLiteral("Ana"));
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_TRUE(automatic->isEnabled());

    // Choice 0 is to ask on entry, so nobody is named who could enter automatically: the box is
    // cleared and locked. The signal is sent by hand to stand for a person's choice.
    employee->setCurrentIndex(0);
    Q_EMIT employee->activated(0);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(automatic->isEnabled());
    // Another person keeps automatic entry as it now stands.
    employee->setCurrentIndex(2);
    // Choices are one ahead of the employee list because of choice 0, so 2 is the second employee,
    // Luis with id "w2". The box can be used again but does not return to its earlier tick.
    Q_EMIT employee->activated(2);
    EXPECT_TRUE(automatic->isEnabled());
    EXPECT_FALSE(automatic->isChecked());
    tap(QStringLiteral("pda-assignment-accept"));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->employee, QStringLiteral("w2"));
    EXPECT_FALSE((*answer)->automatic);
}

// Gaps between modules could keep a phone from reading the code, so the test checks the painted
// pixels between neighbours as well as the centre of each module.
TEST(PairQrTest, ModulesFillTheSquareWithoutSeams) {
    PairQr qr(QStringLiteral("NORVAN-PDA1:eyJob3N0IjoiMTkyLjE2OC4xLjIwIiwicG9ydCI6ODc4N30"));
    qr.resize(260, 260);
    const QImage& modules = qr.modules();
    ASSERT_FALSE(modules.isNull());
    const int n = modules.width();
    // A QR code of version v is 17 + 4v modules wide, so the width less 17 must divide by 4.
    EXPECT_EQ((n - 17) % 4, 0); // a whole version's width
    QImage shot(260, 260, QImage::Format_RGB32);
    // Starts from white, so any pixel the widget fails to paint inside a dark area shows up as a
    // gap.
    shot.fill(Qt::white);
    qr.render(&shot);
    // Module edges are rounded down to whole pixels, so widths vary by one. With n = 33, module 0
    // spans 0 to 7 and module 1 spans 7 to 15, with centres at 3 and 11.
    const auto centre = [n](int i) { return (i * 260 / n + (i + 1) * 260 / n) / 2; };
    const auto black = [&shot](int x, int y) { return shot.pixelColor(x, y) == QColor(Qt::black); };
    const auto dark = [&modules](int x, int y) { return modules.pixelIndex(x, y) == 1; };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            ASSERT_EQ(black(centre(x), centre(y)), dark(x, y)) << x << "," << y;
            // Between the centres of two dark neighbours each pixel must be black, including those
            // at the shared edge, where rounding would leave a white line.
            if (x + 1 < n && dark(x, y) && dark(x + 1, y)) {
                for (int px = centre(x); px <= centre(x + 1); ++px)
                    ASSERT_TRUE(black(px, centre(y))) << px << "," << centre(y);
            }
            // The same check downwards: rows are rounded on their own, so a seam could appear
            // there alone.
            if (y + 1 < n && dark(x, y) && dark(x, y + 1)) {
                for (int py = centre(y); py <= centre(y + 1); ++py)
                    ASSERT_TRUE(black(centre(x), py)) << centre(x) << "," << py;
            }
        }
    }
}

} // namespace
} // namespace norvan::test
