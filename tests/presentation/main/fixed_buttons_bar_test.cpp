/*
 * Tests the bar of section buttons with real widgets, a page stack and a clock moved by hand. Each
 * test builds a Bar, which lays the buttons over a Navigator, registers its section and actions
 * with the process-wide PosAppNotifiers and lets the event loop settle. The tests then resize the
 * layer, click buttons or advance time, and read the outcome from the widgets, the layer's mask
 * and those same notifiers.
 */
#include "presentation/main/fixed_buttons_bar.h"

#include "presentation/shell/navigator.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "support/manual_timers.h"
#include "support/test_window.h"

#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

struct Bar : test::TestWindow {
    QWidget* layer = new QWidget(&window);
    Navigator* routes = new Navigator(&window);
    test::ManualTimers timers;
    FixedButtonsBar* bar;
    QStringList opened;
    QObject owner;

    Bar() {
        routes->setGeometry(0, 0, 1280, 800);
        routes->setHome(new QWidget);
        layer->setGeometry(0, 0, 1280, 800);
        bar = new FixedButtonsBar(layer, *routes, timers);
        PosAppNotifiers& notifiers = PosAppNotifiers::instance();
        notifiers.setSectionAction([this](const QString& name) { opened.append(name); }, &owner);
        for (ScreenAction which : {ScreenAction::switchEmployee, ScreenAction::clock, ScreenAction::messages,
                                   ScreenAction::server})
            notifiers.setAction(
                which, [] {}, &owner);
        notifiers.setCurrentSection(QStringLiteral("Caja"));
        show(1280, 800);
        settle();
    }
    // The redraw, then the count the pages follow one turn later.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The notifiers are a singleton that outlives the Bar, while the section action captures
    // `this`, so the actions are released before the members go.
    ~Bar() { PosAppNotifiers::instance().releaseActions(&owner); }
    QToolButton* button(const QString& name) const {
        return ui.find<QToolButton>(QStringLiteral("fixed-button-") + name);
    }
};

} // namespace

TEST(FixedButtonsBar, FollowsTheWidthAndTellsThePagesGap) {
    Bar b;
    EXPECT_EQ(b.bar->shownNames().size(), 12);
    // QRect::right() is x + width - 1, so a margin of 8 in a width of 1280 puts the last pixel at
    // 1271.
    EXPECT_EQ(b.button(QStringLiteral("Más"))->geometry().right(), 1280 - 8 - 1);
    EXPECT_EQ(b.button(QStringLiteral("Salón"))->y(), 0);
    EXPECT_EQ(PosAppNotifiers::instance().fixedShown(), 12);
    FixedButtonsGap gap;
    EXPECT_EQ(gap.width(), 736);

    b.layer->resize(1024, 768);
    Bar::settle();
    EXPECT_EQ(b.bar->shownNames().size(), 10);
    // Twelve buttons gave 736 and ten give 616, which fits 60 for each button plus 16.
    EXPECT_EQ(gap.width(), 616);

    // Only the buttons take touches.
    EXPECT_TRUE(b.layer->mask().contains(b.button(QStringLiteral("PIN"))->geometry().center()));
    EXPECT_FALSE(b.layer->mask().contains(QPoint(400, 400)));
}

TEST(FixedButtonsBar, TheCurrentSectionIsInertOnlyOverTheHomePage) {
    Bar b;
    QTest::mouseClick(b.button(QStringLiteral("Caja")), Qt::LeftButton);
    EXPECT_TRUE(b.opened.isEmpty());
    EXPECT_TRUE(b.button(QStringLiteral("Caja"))->isChecked());

    b.routes->push(new QWidget);
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.button(QStringLiteral("Caja"))->isChecked());
    QTest::mouseClick(b.button(QStringLiteral("Caja")), Qt::LeftButton);
    EXPECT_EQ(b.opened, QStringList{QStringLiteral("Caja")});
}

TEST(FixedButtonsBar, EachNoticeStaysItsOwnFourSeconds) {
    Bar b;
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    notifiers.setFixedNotice(QStringLiteral("Primero"));
    b.timers.advance(3'000);
    notifiers.setFixedNotice(QStringLiteral("Segundo"));
    // The clock now stands at 6,999 ms. The first notice's four seconds ended at 4,000 and must
    // not take the second away, which was set at 3,000 and ends at 7,000.
    b.timers.advance(3'999);
    EXPECT_EQ(notifiers.fixedNotice(), QStringLiteral("Segundo"));
    Bar::settle();
    EXPECT_TRUE(b.ui.shown(QStringLiteral("fixed-notice")));
    b.timers.advance(1);
    EXPECT_FALSE(notifiers.fixedNotice());
}
