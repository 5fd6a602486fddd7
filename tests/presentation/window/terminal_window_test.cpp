#include "presentation/shell/page_parts.h"
#include "presentation/window/terminal_window.h"

#include "presentation/shell/painted_controls.h"
#include "presentation/window/terminal_window_menu.h"
#include "presentation/window/terminal_window_menu_anchor.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantMap>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

class RecordingHost : public WindowHost {
public:
    QStringList calls;
    WindowReply call(const QString& method, const QVariant&) override {
        calls.append(method);
        if (method == QLatin1String("getState"))
            return {WindowReply::Status::success, QVariantMap{{QStringLiteral("fullscreen"), true}}, {}, {}};
        return {WindowReply::Status::success, {}, {}, {}};
    }
};

struct Shown {
    RecordingHost host;
    TerminalWindow window{host};
    test::WindowProbe ui{window};
    QPointer<QWidget> home = new QWidget;

    Shown() {
        window.navigator()->setHome(home);
        auto* anchor = new TerminalWindowMenuAnchor(40, true, home);
        anchor->move(0, 0);
        window.resize(1024, 700);
        window.show();
        window.start();
    }
    QWidget* sheet(const char* id) const { return ui.find(QString::fromLatin1(id)); }
    QString text(const char* id) const { return ui.text(QString::fromLatin1(id)); }
    void click(const char* id) {
        auto* button = ui.find<QAbstractButton>(QString::fromLatin1(id));
        ASSERT_TRUE(button) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

TEST(TerminalWindow, CloseConfirmationAsASheetInsideTheWindow) {
    Shown s;
    ASSERT_EVENTUALLY(s.host.calls.contains(QStringLiteral("ready")));

    s.window.hostCall(QStringLiteral("requestClose"), {});
    ASSERT_EVENTUALLY(s.sheet("confirmSheet"));
    EXPECT_EQ(s.text("promptTitle"), QStringLiteral("¿Cerrar Norvan?"));
    EXPECT_TRUE(s.sheet("confirmSheet")->window() == s.window.window()) << "a child, not a top-level dialog";
    s.click("promptNo");
    ASSERT_EVENTUALLY(s.host.calls.contains(QStringLiteral("cancelClose")));
    ASSERT_EVENTUALLY(!s.sheet("confirmSheet"));

    s.window.hostCall(QStringLiteral("requestClose"), {});
    ASSERT_EVENTUALLY(s.sheet("confirmSheet"));
    s.host.calls.clear();
    QTest::keyClick(s.sheet("confirmSheet"), Qt::Key_Escape);
    ASSERT_EVENTUALLY_EQ(s.host.calls, QStringList({QStringLiteral("cancelClose")}));

    s.window.hostCall(QStringLiteral("requestClose"), {});
    ASSERT_EVENTUALLY(s.sheet("confirmSheet"));
    s.host.calls.clear();
    s.click("promptYes");
    ASSERT_EVENTUALLY_EQ(s.host.calls, QStringList({QStringLiteral("close")}));
    EXPECT_TRUE(s.ui.find<QLabel>(QStringLiteral("closingTitle"))->isVisible());
    EXPECT_EQ(s.text("closingTitle"), QStringLiteral("Cerrando de forma segura…"));
}

TEST(TerminalWindow, OpenPageBlocksTheCloseAndTheMenuExitAsksTheHost) {
    Shown s;
    ASSERT_EVENTUALLY(s.host.calls.contains(QStringLiteral("ready")));
    s.window.navigator()->push(new QWidget);
    s.window.hostCall(QStringLiteral("requestClose"), {});
    ASSERT_EVENTUALLY(s.sheet("confirmSheet"));
    EXPECT_EQ(s.text("promptTitle"), QStringLiteral("Antes de salir"));
    EXPECT_FALSE(s.sheet("promptYes"));
    s.click("promptNo");
    ASSERT_EVENTUALLY(!s.sheet("confirmSheet"));
    QTest::keyClick(&s.window, Qt::Key_Escape); // closes the pushed page
    EXPECT_EQ(s.window.navigator()->pageCount(), 1);

    s.click("windowMenuAnchor");
    ASSERT_EVENTUALLY(s.sheet("windowMenu"));
    EXPECT_EQ(s.ui.find<QPushButton>(QStringLiteral("windowMenuToggle"))->text(),
              QStringLiteral("Modo ventana"));
    const QPoint menuAt = s.sheet("windowMenu")->mapTo(&s.window, QPoint(0, 0));
    EXPECT_EQ(menuAt.x(), 0);
    EXPECT_GE(menuAt.y(), 56) << "under the anchor";
    s.host.calls.clear();
    s.click("windowMenuExit");
    ASSERT_EVENTUALLY_EQ(s.host.calls, QStringList({QStringLiteral("requestClose")}));
}

TEST(TerminalWindow, TheMenuClosesWhenAskedAndNothingElseDoes) {
    Shown s;
    ASSERT_EVENTUALLY(s.host.calls.contains(QStringLiteral("ready")));
    TerminalWindowMenu& menu = *TerminalWindowMenu::maybeOf(s.home);
    menu.closeMenu(); // none open: nothing happens
    s.click("windowMenuAnchor");
    ASSERT_EVENTUALLY(s.sheet("windowMenu"));
    menu.closeMenu();
    ASSERT_EVENTUALLY_EQ(s.window.navigator()->sheetCount(), 0);
    // It opens again once the closed one has ended.
    ASSERT_EVENTUALLY((s.click("windowMenuAnchor"), s.window.navigator()->sheetCount() == 1));
}

TEST(TerminalWindow, SnackBarTakesTheNoticesThatMustBeSeen) {
    Shown s;
    s.window.notices().show(QStringLiteral("Actualizado a 0.22.3+101. Antes se guardó una copia."));
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_EQ(snack->text(), QStringLiteral("Actualizado a 0.22.3+101. Antes se guardó una copia."));
}

// A tall tile reaching the bottom once had its price covered: only buttons starting in the lowest
// quarter lifted the snack bar. Now it lies over no control, as low as it can.
TEST(TerminalWindow, TheSnackBarLiesOverNoControl) {
    Shown s;
    auto* high = new QPushButton(QStringLiteral("Arriba"), s.home);
    high->setGeometry(0, 100, 1024, 56);
    auto* tall = new QPushButton(QStringLiteral("Bocadillo de calamares"), s.home);
    tall->setGeometry(400, 250, 200, 700 - 8 - 250);
    high->show();
    tall->show();
    s.window.notices().show(QStringLiteral("Selecciona primero una línea del ticket."), true);
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_LE(snack->geometry().bottom(), 250 - 8);
    EXPECT_GE(snack->geometry().top(), 100 + 56 + 8) << "nor over the button high up";

    tall->hide();
    s.window.notices().show(QStringLiteral("Impresora de tickets: sin papel."), true);
    ASSERT_EVENTUALLY(snack->geometry().bottom() == 700 - 24 - 1);
}

// On the printers page a notice lay over «Principal» above its picker: a control's caption is
// the control's.
TEST(TerminalWindow, TheSnackBarLeavesACaptionOverItsControl) {
    Shown s;
    auto* picker = new QPushButton(QStringLiteral("Caja"), s.home);
    picker->setGeometry(16, 560, 260, 56);
    auto* caption = new QLabel(QStringLiteral("Principal"), s.home);
    caption->setGeometry(16, 536, 260, 22);
    caption->setBuddy(picker);
    picker->show();
    caption->show();
    s.window.notices().show(QStringLiteral("Sin papel en Caja."), true);
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_FALSE(snack->geometry().intersects(caption->geometry()));
    EXPECT_FALSE(snack->geometry().intersects(picker->geometry()));
}

// The account's allergy line answers a tap as a whole card: the snack bar lay exactly over it.
TEST(TerminalWindow, TheSnackBarKeepsOffACardThatAnswersATap) {
    Shown s;
    auto* allergy = new TapFrame(s.home);
    allergy->onTap = [] {};
    allergy->setGeometry(0, 600, 1024, 60);
    allergy->show();
    s.window.notices().show(QStringLiteral("M3 unida a M2."), true);
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_FALSE(snack->geometry().intersects(allergy->geometry()));
}

// A page's bold sentence of state (what the printers page says is sent) is read where it stands:
// «Impresora guardada…» lay over it.
TEST(TerminalWindow, TheSnackBarKeepsOffASentenceMarkedToBeRead) {
    Shown s;
    auto* sentence = new QLabel(QStringLiteral("Enviar comandas desde el ordenador: activado."), s.home);
    sentence->setGeometry(0, 640, 1024, 60);
    keepNoticesOff(sentence);
    sentence->show();
    s.window.notices().show(QStringLiteral("Impresora guardada. Imprime la página de prueba."), true);
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_FALSE(snack->geometry().intersects(sentence->geometry()));
}

namespace {

// The buttons under `root` that the snack bar lies over.
QStringList coveredBy(const QWidget* snack, const QWidget* root, const QWidget* window) {
    QStringList covered;
    for (const QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisible() &&
            QRect(button->mapTo(window, QPoint(0, 0)), button->size()).intersects(snack->geometry()))
            covered.append(button->text());
    return covered;
}

Sheet* buttonsSheet(int rows) {
    auto* sheet = new Sheet;
    auto* column = new QVBoxLayout(sheet);
    for (int i = 0; i < rows; ++i) {
        auto* row = new QPushButton(QStringLiteral("Opción ") + QString::number(i), sheet);
        row->setMinimumHeight(56);
        column->addWidget(row);
    }
    sheet->setFixedSize(600, rows * 62 + 20);
    return sheet;
}

} // namespace

// A notice shown on the page once stayed over the sheet opened after it ("3 unidades guardadas…"
// over "Descuento con motivo"): it moves clear of the sheet's controls, or goes when none is clear.
TEST(TerminalWindow, TheSnackBarMovesOrGoesWhenASheetOpensOverIt) {
    Shown s;
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    s.window.notices().show(QStringLiteral("3 unidades guardadas en la cola de impresión."));
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_EQ(snack->geometry().bottom(), 700 - 24 - 1);

    Sheet* low = buttonsSheet(3);
    [[maybe_unused]] auto lowAnswer = s.window.navigator()->showSheet(low, QPoint(212, 480), false);
    ASSERT_EVENTUALLY(low->isVisible());
    ASSERT_EVENTUALLY(snack->geometry().bottom() < 700 - 24 - 1);
    EXPECT_TRUE(snack->isVisible());
    EXPECT_THAT(coveredBy(snack, low, &s.window), testing::IsEmpty());
    low->finish({});
    ASSERT_EVENTUALLY(snack->geometry().bottom() == 700 - 24 - 1) << "back down once the sheet went";

    Sheet* tall = buttonsSheet(10);
    [[maybe_unused]] auto tallAnswer = s.window.navigator()->showSheet(tall);
    ASSERT_EVENTUALLY(tall->isVisible());
    ASSERT_EVENTUALLY(!snack->isVisible()) << "no room clear of the sheet's rows";
}

// A notice moved onto a sheet opened after it lay over the sheet's empty lower-left corner: it
// is none of the sheet's, so it keeps off the whole card.
TEST(TerminalWindow, ANoticeFromBeforeASheetKeepsOffTheWholeSheet) {
    Shown s;
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    s.window.notices().show(QStringLiteral("3 unidades guardadas en la cola de impresión."));
    ASSERT_EVENTUALLY(snack->isVisible());

    auto* sheet = new Sheet;
    sheet->setFixedSize(600, 300);
    auto* save = new QPushButton(QStringLiteral("Guardar"), sheet);
    save->setGeometry(440, 230, 150, 56);
    [[maybe_unused]] auto answer = s.window.navigator()->showSheet(sheet, QPoint(212, 380), false);
    ASSERT_EVENTUALLY(sheet->isVisible());
    ASSERT_EVENTUALLY(snack->geometry().bottom() < 700 - 24 - 1);
    EXPECT_TRUE(snack->isVisible());
    EXPECT_FALSE(snack->geometry().intersects(QRect(sheet->mapTo(&s.window, QPoint(0, 0)), sheet->size())));
}

namespace {

// Tiles painted rather than held as child widgets, as the floor plan draws its tables.
class PaintedTiles : public QWidget, public PaintedControls {
public:
    using QWidget::QWidget;
    QList<QRect> tiles;
    QList<QRect> paintedControls() const override { return tiles; }
};

} // namespace

// A notice covered the lower 48 px of the floor's tables, which the plan paints; and a second
// line was cut at the top and bottom in the 480 px place beside a control.
TEST(TerminalWindow, TheSnackBarClearsPaintedTilesAndShowsEveryLine) {
    Shown s;
    auto* plan = new PaintedTiles(s.home);
    plan->setGeometry(0, 0, 1024, 700);
    plan->tiles = {QRect(100, 560, 200, 110), QRect(400, 560, 200, 110), QRect(700, 560, 200, 110)};
    plan->show();
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    s.window.notices().show(QStringLiteral("Impresora de tickets: sin papel."), true);
    ASSERT_EVENTUALLY(snack->isVisible());
    EXPECT_LE(snack->geometry().bottom(), 560 - 8);

    plan->tiles.clear();
    // Only the left 480 px place is clear of a narrow control down the middle.
    auto* pillar = new QPushButton(QStringLiteral("|"), s.home);
    pillar->setGeometry(500, 64, 24, 636);
    pillar->show();
    const QString text = QStringLiteral("No se pudo imprimir la comanda de Cocina. Sigue pendiente en "
                                        "Impresión: revisa la impresora y vuelve a enviarla.");
    s.window.notices().show(text, true);
    ASSERT_EVENTUALLY(snack->accessibleName() == text && snack->width() == 480);
    EXPECT_EQ(snack->geometry().bottom(), 700 - 24 - 1);
    // Its padding is 14 px above and below, 18 at either side.
    const QRect lines =
        snack->fontMetrics().boundingRect(QRect(0, 0, 480 - 36, 1000), Qt::TextWordWrap, snack->text());
    EXPECT_GT(lines.height(), snack->fontMetrics().lineSpacing()) << "two lines at 480";
    EXPECT_GE(snack->height(), lines.height() + 28) << "as tall as its text";
}

TEST(TerminalWindow, TheSnackBarTakesTheLowestPlaceClearOfEveryControl) {
    const QRect lowest(100, 676 - 48, 600, 48);
    const struct {
        const char* name;
        QList<QRect> controls;
        std::optional<int> bottom;
    } cases[] = {
        {"nothing", {}, 676},
        {"a row of keys at the bottom", {QRect(0, 620, 1024, 56)}, 612},
        {"beside it only", {QRect(0, 300, 90, 400), QRect(710, 300, 90, 400)}, 676},
        {"a tall tile", {QRect(300, 200, 150, 490)}, 192},
        {"the first gap wide enough",
         {QRect(0, 620, 1024, 56), QRect(0, 460, 1024, 120), QRect(0, 200, 1024, 140)},
         452},
        {"rows too close", {QRect(0, 620, 1024, 56), QRect(0, 520, 1024, 60), QRect(0, 64, 1024, 450)}, {}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(snackBottom(each.controls, lowest, 64), each.bottom) << each.name;
}

TEST(TerminalWindow, AFailedPrintStaysOnTheSnackBarUntilTapped) {
    Shown s;
    s.window.notices().show(QStringLiteral("Impresora de tickets: sin papel. No se ha impreso nada."), true,
                            50);
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    ASSERT_EVENTUALLY(snack->isVisible());
    QTest::qWait(150);
    EXPECT_TRUE(snack->isVisible()) << "outlives its duration";
    QTest::mouseClick(snack, Qt::LeftButton);
    EXPECT_FALSE(snack->isVisible());

    s.window.notices().show(QStringLiteral("No se pudo guardar."), true, 50);
    ASSERT_EVENTUALLY(snack->isVisible());
    ASSERT_EVENTUALLY(!snack->isVisible()) << "other failures still go by themselves";
}

// «No se pudo imprimir la comanda en Cocina…» went for good when the payment dialog or a tall sheet
// opened, and when the floor's tables filled the bottom; once reprinted, it stayed.
TEST(TerminalWindow, AStayingNoticeWaitsUnderASheetKeepsItsPlaceAndGoesOncePrinted) {
    Shown s;
    auto* snack = s.ui.find<QLabel>(QStringLiteral("snackBar"));
    const QString kitchen = QStringLiteral("No se pudo imprimir la comanda de Cocina.");
    s.window.notices().show(Notice{kitchen, true, 50, false, {QStringLiteral("j1")}});
    ASSERT_EVENTUALLY(snack->isVisible());

    Sheet* tall = buttonsSheet(10);
    tall->setFixedSize(1000, 640); // as wide as the payment dialog at this size
    [[maybe_unused]] auto tallAnswer = s.window.navigator()->showSheet(tall, QPoint(12, 56), false);
    ASSERT_EVENTUALLY(tall->isVisible());
    ASSERT_EVENTUALLY(!snack->isVisible()) << "no room clear of the sheet's rows: it waits";
    QTest::qWait(100);
    tall->finish({});
    ASSERT_EVENTUALLY(snack->isVisible()) << "back once the sheet went";
    EXPECT_EQ(snack->accessibleName(), kitchen);

    // A passing notice covers it for its time only; taking the snack bars away leaves it.
    s.window.notices().show(QStringLiteral("No se pudo guardar."), true, 50);
    ASSERT_EVENTUALLY(snack->accessibleName() == QStringLiteral("No se pudo guardar."));
    ASSERT_EVENTUALLY(snack->accessibleName() == kitchen && snack->isVisible());
    s.window.hideSnack();
    EXPECT_TRUE(snack->isVisible());

    // Over the home page it keeps its place even where tables fill the bottom.
    auto* plan = new PaintedTiles(s.home);
    plan->setGeometry(0, 0, 1024, 700);
    plan->tiles = {QRect(0, 64, 1024, 636)};
    plan->show();
    plan->resize(1024, 699);
    QTest::qWait(50);
    EXPECT_TRUE(snack->isVisible());

    // A second one over it; printed jobs take theirs away, and the first shows again.
    const QString bar = QStringLiteral("No se sabe si salió la comanda de Barra.");
    s.window.notices().show(Notice{bar, true, 4000, false, {QStringLiteral("j2"), QStringLiteral("j3")}});
    ASSERT_EVENTUALLY(snack->accessibleName() == bar);
    s.window.settlePrinted({QStringLiteral("j1"), QStringLiteral("j3")});
    EXPECT_EQ(snack->accessibleName(), bar) << "j3 is still to print";
    s.window.settlePrinted({QStringLiteral("j1")});
    EXPECT_EQ(snack->accessibleName(), kitchen);
    EXPECT_TRUE(snack->isVisible());

    // Tapped away, it goes for good; one without jobs only so.
    const QString paper = QStringLiteral("Impresora de tickets: sin papel.");
    s.window.notices().show(paper, true);
    QTest::mouseClick(snack, Qt::LeftButton);
    ASSERT_EVENTUALLY(snack->accessibleName() == kitchen && snack->isVisible());
    s.window.settlePrinted({});
    EXPECT_FALSE(snack->isVisible());
    EXPECT_TRUE(s.window.stayingNotices().isEmpty());
}

TEST(TerminalWindow, ClosingWithASheetOpenAnswersItWithNothing) {
    QFuture<QVariant> answer;
    {
        Navigator navigator;
        navigator.setHome(new QWidget);
        navigator.resize(800, 600);
        auto* sheet = new Sheet;
        sheet->resize(200, 100);
        answer = sheet->result();
        [[maybe_unused]] auto pending = navigator.showSheet(sheet);
    }
    ASSERT_TRUE(answer.isFinished());
    EXPECT_FALSE(answer.result().isValid());
}
