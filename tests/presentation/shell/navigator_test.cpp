#include "presentation/shell/navigator.h"

#include "support/timed_tap.h"
#include "support/window_probe.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A page with unsaved changes: it ignores the close request.
class Editor : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

struct Stack {
    Navigator navigator;
    QPointer<QWidget> home = new QWidget;

    Stack() {
        navigator.setHome(home);
        navigator.resize(1024, 700);
        navigator.show();
    }
};

} // namespace

TEST(Navigator, RoutesCarryNameAndKindAndTheTopMayRefuse) {
    Stack s;
    EXPECT_FALSE(s.navigator.top());
    EXPECT_EQ(s.navigator.routeCount(), 1);
    EXPECT_FALSE(s.navigator.requestClose());

    QPointer<QWidget> editor = new Editor;
    s.navigator.push(editor, QStringLiteral("editor"));
    QPointer<Sheet> sheet = new Sheet;
    sheet->setRouteName(QStringLiteral("terminal-navigation"));
    auto answer = s.navigator.showSheet(sheet);
    EXPECT_EQ(s.navigator.routeCount(), 3);
    ASSERT_TRUE(s.navigator.top());
    EXPECT_EQ(s.navigator.top()->name, QStringLiteral("terminal-navigation"));
    EXPECT_EQ(s.navigator.top()->kind, RouteKind::dialog);
    EXPECT_GE(sheet->y(), Navigator::sheetTop) << "below the fixed buttons' band";

    EXPECT_TRUE(s.navigator.requestClose());
    EXPECT_FALSE(answer.result().isValid());
    ASSERT_TRUE(s.navigator.top());
    EXPECT_EQ(s.navigator.top()->name, QStringLiteral("editor"));
    EXPECT_EQ(s.navigator.top()->kind, RouteKind::page);

    EXPECT_FALSE(s.navigator.requestClose()) << "the editor keeps its changes";
    EXPECT_EQ(s.navigator.top()->widget, editor.data());

    s.navigator.push(new QWidget, QStringLiteral("report"));
    EXPECT_TRUE(s.navigator.requestClose());
    EXPECT_EQ(s.navigator.top()->name, QStringLiteral("editor"));
}

TEST(Navigator, ACoverLiesOverAnOpenDialogWhichStaysBeneath) {
    Stack s;
    QPointer<Sheet> confirm = new Sheet;
    auto answer = s.navigator.showSheet(confirm);
    QPointer<QWidget> grid = new QWidget;
    grid->setProperty("refusesClose", true);
    s.navigator.showCover(grid, QStringLiteral("waiter-grid"));
    EXPECT_EQ(s.navigator.top()->name, QStringLiteral("waiter-grid"));
    EXPECT_EQ(s.navigator.childAt(QPoint(512, 350)), grid.data());
    EXPECT_FALSE(s.navigator.requestClose());
    EXPECT_TRUE(confirm);

    delete grid;
    EXPECT_EQ(s.navigator.top()->kind, RouteKind::dialog);
    EXPECT_TRUE(confirm->isVisible());
}

TEST(Navigator, ASheetTallerThanTheRoomBelowTheBandScrolls) {
    Stack s;
    s.navigator.resize(1024, 600);
    auto* sheet = new Sheet;
    auto* column = new QVBoxLayout(sheet);
    auto* tall = new QWidget(sheet);
    tall->setMinimumSize(400, 900);
    column->addWidget(tall);
    auto* last = new QPushButton(QStringLiteral("Aceptar"), sheet);
    column->addWidget(last);
    auto answer = s.navigator.showSheet(sheet);
    QCoreApplication::processEvents();

    auto* bar = test::WindowProbe(s.navigator).find<QScrollBar>(QStringLiteral("sheetScrollBar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(sheet->y(), Navigator::sheetTop);
    EXPECT_EQ(sheet->height(), sheet->minimumSizeHint().height()) << "nothing of it is cut";

    // A wheel turn (one the sheet's widgets leave unused reaches the backdrop too); at the end its
    // last button is in view.
    QWheelEvent wheel(QPointF(20, 20), s.navigator.mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -240),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(sheet->parentWidget(), &wheel);
    EXPECT_EQ(sheet->y(), Navigator::sheetTop - 120);
    bar->setValue(bar->maximum());
    EXPECT_EQ(sheet->geometry().bottom() + 1, 600 - 16);
    EXPECT_TRUE(s.navigator.rect().contains(last->mapTo(&s.navigator, last->rect().bottomLeft())));

    // Once it fits again it stands below the band with no bar.
    s.navigator.resize(1024, 1200);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_GE(sheet->y(), Navigator::sheetTop);
    sheet->finish(QVariant());
}

// A sheet grows with its content but never shrinks while open: what lay under the finger stays.
TEST(Navigator, AnOpenSheetGrowsButNeverShrinks) {
    Stack s;
    auto* sheet = new Sheet;
    auto* column = new QVBoxLayout(sheet);
    auto* part = new QWidget(sheet);
    part->setFixedSize(300, 200);
    column->addWidget(part);
    auto answer = s.navigator.showSheet(sheet);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int first = sheet->height();

    auto* more = new QWidget(sheet);
    more->setFixedSize(300, 150);
    column->addWidget(more); // shown only at the next turn: the fit must count it all the same
    sheet->fitContent(more);
    EXPECT_GE(sheet->height(), first + 150);
    const int grown = sheet->height();

    more->hide();
    part->setFixedSize(300, 50);
    sheet->fitContent(part);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->height(), grown);
    sheet->finish(QVariant());
}

namespace {

// A navigator over one button, with the double tap's guard on.
struct GuardedButton {
    Navigator navigator;
    QPushButton* button = new QPushButton(QStringLiteral("Vermut de grifo"));

    GuardedButton() {
        navigator.setHome(button);
        navigator.resize(1024, 700);
        navigator.show();
        navigator.setTapGuard(300);
    }
    // A tap at that point of the navigator, through its window as the screen's input comes: on
    // whatever lies there.
    void tapAt(QPoint point) { QTest::mouseClick(navigator.windowHandle(), Qt::LeftButton, {}, point); }
    void tapAt(QPoint point, int stamp) { test::tapAtTime(navigator.windowHandle(), point, stamp); }
};

} // namespace

// A double tap on a sheet's button: the first tap closes the sheet, the second must not act on
// the button it uncovered; a sheet opened since, and a tap after the guard, act as usual.
TEST(Navigator, TheSecondTapOfADoubleTapDoesNotActOnWhatTheFirstUncovered) {
    GuardedButton stack;
    Navigator& navigator = stack.navigator;
    QPushButton* under = stack.button;
    const auto tapAt = [&stack](QPoint point) { stack.tapAt(point); };
    int underClicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&underClicks] { ++underClicks; });
    const auto sheetWithButton = [&navigator](int* clicks) {
        auto* sheet = new Sheet;
        auto* cancel = new QPushButton(QStringLiteral("Cancelar"), sheet);
        (new QVBoxLayout(sheet))->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet, clicks] {
            ++*clicks;
            sheet->dismiss();
        });
        navigator.showSheet(sheet);
        return cancel;
    };

    int sheetClicks = 0;
    QPushButton* cancel = sheetWithButton(&sheetClicks);
    ASSERT_EVENTUALLY(cancel->isVisible());
    const QPoint point = cancel->mapTo(&navigator, cancel->rect().center());
    tapAt(point);
    ASSERT_EQ(sheetClicks, 1);
    ASSERT_EQ(navigator.sheetCount(), 0);
    tapAt(point);
    EXPECT_EQ(underClicks, 0) << "the second tap landed on what the sheet uncovered";

    // A sheet opened after the first one closed takes its taps at once.
    int secondClicks = 0;
    QPushButton* second = sheetWithButton(&secondClicks);
    ASSERT_EVENTUALLY(second->isVisible());
    tapAt(second->mapTo(&navigator, second->rect().center()));
    EXPECT_EQ(secondClicks, 1);

    QTest::qWait(350);
    tapAt(point);
    EXPECT_EQ(underClicks, 1);
}

// A tap that opens a sheet (a variant tile's chooser) and a second one at once at the same place:
// beside the sheet it closed it with nothing said, on it it picked what lay under the finger. A
// tap as quick but far from the first is a new one (a key across the sheet) and acts.
TEST(Navigator, TheSecondTapOfADoubleTapDoesNotActOnWhatTheFirstOpened) {
    struct Case {
        const char* name;
        bool onTheSheet; // the sheet fills the place of the taps
        QPoint second;
        bool acts;
    };
    const QPoint first(100, 600); // beside the small sheet, on the large one
    const Case cases[] = {
        {"beside it, same place", false, first, false},
        {"on it, same place", true, first, false},
        {"beside it, far", false, QPoint(642, 600), true},
        {"on it, far", true, QPoint(642, 600), true},
    };
    for (const Case& c : cases) {
        GuardedButton stack;
        Navigator& navigator = stack.navigator;
        QPushButton* tile = stack.button;
        QPointer<Sheet> chooser;
        int picked = 0;
        QObject::connect(tile, &QPushButton::clicked, [&] {
            chooser = new Sheet;
            // The option fills a cell held open by a plain widget: a theme's style sheet resets a
            // button's own minimum size.
            auto* room = new QWidget(chooser);
            room->setMinimumSize(c.onTheSheet ? QSize(960, 560) : QSize(200, 100));
            auto* option = new QPushButton(QStringLiteral("Copa"), chooser);
            option->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            auto* cell = new QGridLayout(chooser);
            cell->addWidget(room, 0, 0);
            cell->addWidget(option, 0, 0);
            QObject::connect(option, &QPushButton::clicked, chooser, [&picked, sheet = chooser.data()] {
                ++picked;
                sheet->finish(1);
            });
            navigator.showSheet(chooser);
        });
        stack.tapAt(first, 10000);
        ASSERT_TRUE(chooser) << c.name;
        QTest::qWait(350); // a busy program reads the second tap late
        stack.tapAt(c.second, 10100);
        EXPECT_EQ(navigator.sheetCount() == 0, c.acts) << c.name;
        EXPECT_EQ(picked, c.acts && c.onTheSheet ? 1 : 0) << c.name;
        if (c.acts)
            continue;

        // A tap after the double tap is over acts as usual.
        stack.tapAt(first, 11000);
        EXPECT_EQ(navigator.sheetCount(), 0) << c.name;
        EXPECT_EQ(picked, c.onTheSheet ? 1 : 0) << c.name;
    }
}

// A question a flow asks once the sheet before it answered keeps that answer: a tap beside it does
// not end the flow. A notice, a question after a closed sheet, and one after a new touch still go.
TEST(Navigator, OnlyAFlowsNextQuestionIgnoresATapOutside) {
    struct Case {
        const char* name;
        QVariant before; // the answer of the sheet before; null: closed without one
        bool touched;    // the screen beneath was touched in between
        bool question;
        bool stays;
    };
    const Case cases[] = {
        {"next question", QStringLiteral("148,20"), false, true, true},
        {"a no answers too", false, false, true, true},
        {"notice after an answer", QStringLiteral("148,20"), false, false, false},
        {"question after a closed sheet", QVariant(), false, true, false},
        {"question after a new touch", QStringLiteral("148,20"), true, true, false},
    };
    for (const Case& c : cases) {
        Stack stack;
        auto* first = new Sheet;
        stack.navigator.showSheet(first);
        first->finish(c.before);
        if (c.touched)
            QTest::mouseClick(stack.home, Qt::LeftButton, {}, QPoint(3, 3));
        auto* next = new Sheet;
        next->setMinimumSize(200, 100);
        next->setQuestion(c.question);
        stack.navigator.showSheet(next);
        QTest::mouseClick(next->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(stack.navigator.sheetCount() == 1, c.stays) << c.name;
        EXPECT_EQ(stack.navigator.requestClose(), c.stays) << c.name << ": Escape still closes it";
    }
}

// Work done in any sheet survives a tap beside it, whatever the control; an untouched sheet still
// goes, and Escape closes one with work.
TEST(Navigator, ASheetWithWorkInItIgnoresATapOutside) {
    struct Case {
        const char* name;
        std::function<void(Sheet*)> work; // what the user does in the sheet; none: nothing
    };
    const Case cases[] = {
        {"untouched", nullptr},
        {"typed", [](Sheet* s) { s->findChild<QLineEdit*>()->setText(QStringLiteral("Sin hielo")); }},
        {"a spin box stepped", [](Sheet* s) { s->findChild<QSpinBox*>()->stepUp(); }},
        {"a check box ticked", [](Sheet* s) { s->findChild<QCheckBox*>()->click(); }},
        {"a plain key or chip tapped", [](Sheet* s) { s->findChild<QPushButton*>()->click(); }},
        {"typed in a part added after it showed",
         [](Sheet* s) {
             auto* later = new QLineEdit(s);
             s->layout()->addWidget(later);
             QCoreApplication::processEvents();
             later->setText(QStringLiteral("4"));
         }},
    };
    for (const Case& c : cases) {
        Stack stack;
        auto* sheet = new Sheet;
        auto* layout = new QVBoxLayout(sheet);
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QSpinBox);
        layout->addWidget(new QCheckBox(QStringLiteral("Cajón")));
        layout->addWidget(new QPushButton(QStringLiteral("20 €")));
        stack.navigator.showSheet(sheet);
        QCoreApplication::processEvents();
        if (c.work)
            c.work(sheet);
        QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        const bool stays = c.work != nullptr;
        EXPECT_EQ(stack.navigator.sheetCount() == 1, stays) << c.name;
        EXPECT_EQ(stack.navigator.requestClose(), stays) << c.name << ": Escape still closes it";
    }
}

// A popped page and a closed sheet are deleted later: when the navigator goes first, their end
// must not call into it (under the sanitizers, a member call on a half-destroyed object).
TEST(Navigator, GoesBeforeAPoppedPageAndAClosedSheet) {
    QPointer<QWidget> page;
    QPointer<Sheet> sheet;
    {
        Stack s;
        page = new QWidget;
        s.navigator.push(page, QStringLiteral("page"));
        sheet = new Sheet;
        auto answer = s.navigator.showSheet(sheet);
        ASSERT_TRUE(s.navigator.requestClose());
        ASSERT_TRUE(s.navigator.popPage());
        EXPECT_FALSE(s.navigator.aboveHome());
        EXPECT_TRUE(page && sheet) << "their deletion waits for the event loop";
    }
    EXPECT_FALSE(page);
    EXPECT_FALSE(sheet);
}
