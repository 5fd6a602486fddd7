#include "presentation/shell/navigator.h"

#include <QCloseEvent>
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
