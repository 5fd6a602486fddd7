/*
 * Runs the app on a seeded store and looks for texts cut although their row has room, clipped
 * controls and a snack bar lying over controls. The helpers measure widgets as laid out or painted
 * and return findings as readable strings, so a test expects an empty list and a failure names the
 * widget. CutTextTest builds and closes the app; BusyBarTest adds a working bar on top. Tests size
 * the window, open a page, wait until the state is idle, settle and then measure; measuring
 * earlier could see the previous layout.
 */
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/pre_bill_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/json.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/documents/invoice_dialog.h"
#include "presentation/floor/floor_canvas.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/frame_layout.h"
#include "presentation/main/pos_app.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/printing/ticket_design_entries.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "presentation/utilities/utilities_entries.h"
#include "presentation/window/terminal_window.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fixed_shown.h"
#include "support/seeds.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/terminal_app.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// One character, U+2026. Three full stops in a text are not taken for a cut.
const QChar kEllipsis(0x2026);

// The whole text a cut one stands for: an ElidedLabel's own, else the tooltip or accessible name a
// control cut with "…" carries. Empty when the text shows whole.
QString wholeText(const QWidget* widget, const QString& shown) {
    // An ElidedLabel knows its whole text, so comparing the two is exact and needs no search for
    // "…".
    if (const auto* elided = qobject_cast<const ElidedLabel*>(widget))
        return elided->fullText() == shown ? QString() : elided->fullText();
    if (!shown.contains(kEllipsis))
        return {};
    // For «Clien…itual» the stem is «Clien». A tooltip or accessible name counts as the whole text
    // if it is longer than what is shown, starts with that stem and has no "…" of its own. Without
    // such a candidate the text is taken as whole, so a "…" that belongs to the wording is not
    // reported.
    const QString stem = shown.left(shown.indexOf(kEllipsis)).trimmed();
    for (const QString& candidate : {widget->toolTip(), widget->accessibleName()})
        if (candidate.size() > shown.size() && candidate.startsWith(stem) && !candidate.contains(kEllipsis))
            return candidate;
    return {};
}

// The width the widget's row could still give it: the space its parent leaves beside everything
// drawn on the same line, and what the cut names beside it could yield.
int roomInRow(const QWidget* widget) {
    // The widget has to sit inside a parent: its contents width is what the row can share out.
    const QWidget* parent = widget->parentWidget();
    const QRect own = widget->geometry();
    // Starts with the widget's own span and widens it over its neighbours. As just the outermost
    // edges are kept, the gaps between the neighbours count as taken.
    int left = own.left();
    int right = own.right();
    int yielding = 0;
    for (const QObject* child : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        // Hidden siblings take no room, and a sibling that is a window of its own is not drawn in
        // this row.
        if (!sibling || sibling == widget || !sibling->isVisible() || sibling->isWindow())
            continue;
        const QRect other = sibling->geometry();
        // A sibling is on the same line when it crosses this widget's middle height. One that lies
        // wholly above or below that height is skipped, even if their edges overlap.
        if (other.bottom() < own.center().y() || other.top() > own.center().y())
            continue;
        left = std::min(left, other.left());
        right = std::max(right, other.right());
        // A neighbour that can elide could shrink to its minimum: 200 px wide with a minimum of 60
        // it yields 140.
        if (qobject_cast<const ElidedLabel*>(sibling))
            yielding += std::max(0, other.width() - sibling->minimumSizeHint().width());
    }
    // The + 1 is needed because right() is the last pixel inside. In a parent of 400 px, a line
    // from 10 to 309 takes 300 and leaves 100, plus what the neighbours yield. A line wider than
    // its parent makes the result negative, unless the yield makes up for it.
    return parent->contentsRect().width() - (right - left + 1) + yielding;
}

// Every label or button in the window whose text is cut while its row has the room to show it,
// and every wrapped label that lost lines.
QStringList cutTexts(QWidget* window) {
    QStringList found;
    for (QWidget* widget : test::WindowProbe(*window).all()) {
        // A widget that is hidden or has no area shows no text that could be cut.
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
            continue;
        QString shown;
        // The order of the casts matters: QCheckBox derives from QAbstractButton, so it has to be
        // asked for before the general button, or the clipping check for boxes would not be
        // reached.
        if (const auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
            // heightForWidth is the height the wrapped text needs at the label's present width;
            // more than 2 px beyond its real height means lines are lost. Labels not marked as
            // plain text skip this and go on to the check for a cut.
            if (label->wordWrap() && label->textFormat() == Qt::PlainText && !shown.isEmpty() &&
                label->heightForWidth(label->width()) > label->height() + 2) {
                found.append(widget->objectName() + QStringLiteral(" loses lines: ") + shown);
                continue;
            }
        } else if (const auto* box = qobject_cast<QCheckBox*>(widget)) {
            // A check box neither wraps nor cuts with "…": a text wider than it is clipped.
            if (box->sizeHint().width() > box->width() + 1)
                found.append(widget->objectName() + QStringLiteral(" clipped: ") + box->text());
            // A box is finished here, clipped or not: with no "…" in its text the measuring below
            // would find nothing.
            continue;
        } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
        } else {
            continue;
        }
        const QString whole = wholeText(widget, shown);
        if (whole.isEmpty())
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        // The extra width the whole text needs. If 90 px are shown and the whole takes 130, then
        // 40 are missing, and the text is reported when the row could give 40 or more. A cut the
        // row has no room to avoid is accepted.
        const int missing = metrics.horizontalAdvance(whole) - metrics.horizontalAdvance(shown);
        if (missing <= roomInRow(widget))
            found.append(widget->objectName() + QStringLiteral(": ") + shown + QStringLiteral(" (") + whole +
                         QStringLiteral(")"));
    }
    return found;
}

// The blank a button leaves inside its frame before its first ink and after its last, as drawn.
std::pair<int, int> blanksInside(QWidget* button) {
    const QImage image = button->grab().toImage();
    // Leaves 3 px out at both ends, so that the button's border is not taken for ink.
    const int frame = 3;
    const auto inked = [&image](int x) {
        // Looks at the middle half of the height, clear of the upper and lower border. Ink is a
        // pixel darker than 160 of 255, so the button has to be drawn dark on light; the caller
        // sets the light theme.
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
            if (QColor(image.pixel(x, y)).lightness() < 160)
                return true;
        return false;
    };
    int left = frame;
    while (left < image.width() - frame && !inked(left))
        ++left;
    int right = image.width() - 1 - frame;
    while (right > left && !inked(right))
        --right;
    // In an image 100 px wide with ink from x = 10 to x = 89, the blanks are 10 - 3 = 7 and 100 -
    // 1 - 3 - 89 = 7. A button without ink ends both scans at their bounds and gives the whole
    // inside as the left blank.
    return {left - frame, image.width() - 1 - frame - right};
}

// The part of `widget` its ancestors leave in sight, in its own coordinates: less than its rect
// when a scroll's view or a sheet cuts it.
QRect inSight(const QWidget* widget) {
    QRect shown = widget->rect();
    QPoint offset;
    // Climbs to the window and cuts the rect by each ancestor on the way. Siblings lying on top
    // are not considered, which is why the snack bar has a check of its own.
    for (const QWidget* child = widget; child->parentWidget() && !child->isWindow();
         child = child->parentWidget()) {
        // offset is the widget's position in the ancestor just reached; shifting the ancestor's
        // rect by -offset puts it in the widget's coordinates. A widget 40 px high at y = 90 in a
        // view 100 px high keeps rows 0 to 9.
        offset += child->pos();
        shown &= child->parentWidget()->rect().translated(-offset);
    }
    return shown;
}

// Wraps the prompt as a Task<void>, the form the table of sheets needs, and drops its answer.
// inputs is taken by value so that it lives in the coroutine; prompts is a reference and must
// outlive the open sheet.
QCoro::Task<void> askPayment(Prompts& prompts, PaymentDialogInputs inputs) {
    co_await prompts.payment(std::move(inputs));
}

QCoro::Task<void> askNotes(Prompts& prompts) {
    co_await prompts.accountNotes({});
}

// Fixture for the tests on a plain store, and the base of BusyBarTest, which calls its SetUp
// first. The store, app, window and ui used in the tests come from TerminalApp.
class CutTextTest : public testing::Test, protected test::TerminalApp {
protected:
    void SetUp() override {
        // Has to come before the bar, which takes its layer and its navigator from the window.
        makeApp();
        new FixedButtonsBar(window.fixedButtonsLayer(), *window.navigator());
        window.show();
    }
    void TearDown() override { closeApp(); }
    // Runs the event loop for at least 5 × 40 = 200 ms. Handling a resize can post further layout
    // events, and with them new cuts of the texts, so a single round might leave some of them
    // pending.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(40);
        }
    }
};

} // namespace

TEST_F(CutTextTest, TheMainPagesShowTheirTextsWholeAt1024And1280) {
    test::awaitTask(store->setup(QStringLiteral("Bar Luna de la Plaza Mayor"),
                                 QStringLiteral("Lola Martínez"), QStringLiteral("135790")));
    // Just after the setup the first employee is the owner; the id is taken before the other two
    // are added.
    const QString ownerId = StaffOperations(*store).employees().first().id;
    test::signIn(*store, ownerId);
    // With the owner these two make three employees, the number of tiles the sign-in grid is
    // checked for at the end.
    test::awaitTask(StaffOperations(*store).addEmployee(QStringLiteral("Pablo García"),
                                                        QStringLiteral("246810"), StaffRole::waiter));
    test::awaitTask(StaffOperations(*store).addEmployee(QStringLiteral("Borja Sánchez"),
                                                        QStringLiteral("975310"), StaffRole::manager));
    // The shift's id goes into the receipt seeded below, which ties that receipt to the open
    // shift.
    const QString shift = CashOperations(*store).openShift(5000);
    // A closed account whose page shows a long shift line and a legend of two lines.
    test::seed(internal(*store).database(), test::OrderSeed{.id = QStringLiteral("a1"),
                                                            .employeeId = ownerId,
                                                            .label = QStringLiteral("Barra 1"),
                                                            .status = QStringLiteral("paid")});
    // The figures agree with each other and with the receipt: 2 × 500 = 1000 for the line, the
    // total and the amount paid. orderId names the account seeded above.
    const Json snapshot{{"orderId", "a1"},
                        {"paid", 1000},
                        {"total", 1000},
                        {"legend",
                         "IVA incluido. Conserve este ticket para cualquier cambio o devolución durante "
                         "los quince días siguientes a la compra, con el artículo en su estado."},
                        {"lines", Json::array({{{"name", "Menú"},
                                                {"quantity", 2},
                                                {"unitCents", 500},
                                                {"total", 1000},
                                                {"vat", 10},
                                                {"note", ""}}})}};
    test::seed(internal(*store).database(), test::ReceiptSeed{.id = QStringLiteral("r1"),
                                                              .orderId = QStringLiteral("a1"),
                                                              .number = QStringLiteral("T-000010"),
                                                              .total = 1000,
                                                              .label = QStringLiteral("Barra 1"),
                                                              .snapshot = compactJson(snapshot),
                                                              .shiftId = shift});
    // The rows were seeded straight into the database, so the state has to be reloaded before the
    // window can show them.
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);

    // Both sizes run in the same window, so the second pass also covers pages that open after a
    // resize.
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        window.resize(size);
        const QString at = QString::number(size.width()) + u'x' + QString::number(size.height());
        for (const QString& section :
             {QStringLiteral("Salón"), QStringLiteral("Venta"), QStringLiteral("Caja"),
              QStringLiteral("Tickets"), QStringLiteral("Informes"), QStringLiteral("Configuración")}) {
            startMainFlow(app->state().goSection(section), QString());
            // Waits for the section and for the end of its loading: the name alone could already
            // be right while the page still lacks its data.
            ASSERT_EVENTUALLY(app->state().navigation().sectionName() == section && !app->state().busy());
            settle();
            EXPECT_THAT(cutTexts(&window), testing::IsEmpty())
                << at.toStdString() << " · " << section.toStdString();
        }
        // The classic sale screen too.
        TpvOperations(*store).setTpvOption(QString::fromLatin1(option::disposicionVenta), Json("clasica"));
        // Goes by way of Salón, so that Venta is entered anew with the layout option changed.
        startMainFlow(app->state().goSection(QStringLiteral("Salón")), QString());
        ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Salón") &&
                          !app->state().busy());
        startMainFlow(app->state().goSection(QStringLiteral("Venta")), QString());
        ASSERT_EVENTUALLY(app->state().navigation().sectionName() == QStringLiteral("Venta") &&
                          !app->state().busy());
        settle();
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at.toStdString() << " · Venta clásica";
        // Puts the touch layout back; otherwise the next size would go through its sections with
        // the classic one and the touch layout would be measured at 1024 alone.
        TpvOperations(*store).setTpvOption(QString::fromLatin1(option::disposicionVenta), Json("tactil"));
        // Pages over the frame, each closed again before the next.
        const QList<std::pair<const char*, std::function<QCoro::Task<void>()>>> pages{
            {"diseño de tickets", [this] { return openTicketDesigner(app->state()); }},
            {"documento", [this] { return openDocument(app->state(), QStringLiteral("r1"), {}); }},
            {"acciones", [this] { return openUtilities(app->state(), app->state().current()); }},
        };
        // The table holds functions, not tasks: a QCoro task starts running as soon as it is
        // created, so a list of tasks would open all three pages at once.
        for (const auto& [name, open] : pages) {
            startMainFlow(open(), QString());
            // The main frame is one route and the page over it the second. The count back at 1
            // after closing shows that the next page opens over the bare frame.
            ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2);
            settle();
            EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at.toStdString() << " · " << name;
            window.navigator()->requestClose();
            ASSERT_EVENTUALLY(window.navigator()->routeCount() == 1 && !app->state().busy());
        }
    }

    // The sign-in grid, opened at 1280 and narrowed to 1024 while it shows: every tile inside its
    // scroll's view, every name whole.
    startMainFlow(app->state().sessionWatch().switchEmployee(), QString());
    // Looks the tiles up anew at each call instead of keeping pointers, which would dangle if the
    // grid rebuilt its tiles after a resize.
    const auto tiles = [this] {
        return ui.all<QAbstractButton>(QRegularExpression(QStringLiteral("^waiter-tile-")));
    };
    ASSERT_EVENTUALLY(tiles().size() == 3);
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        window.resize(size);
        settle();
        const std::string at = std::to_string(size.width());
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at << " · PIN";
        // Three tiles of 230 px side by side at 1280; at 1024 the PIN pad's room is kept beside
        // them (a chosen card must move none), so they take two columns: never one column.
        QSet<int> rows;
        // Tiles of one row share their y, so the number of different values is the number of rows:
        // one for three tiles side by side, two when they stand in two columns.
        for (QAbstractButton* tile : tiles())
            rows.insert(tile->y());
        EXPECT_EQ(rows.size(), size.width() == 1280 ? 1 : 2)
            << at << " · tiles in " << rows.size() << " rows";
        QSet<int> columns;
        for (QAbstractButton* tile : tiles())
            columns.insert(tile->x());
        QList<int> lefts = columns.values();
        // A QSet has no order, so the left edges are sorted before their distances are compared.
        std::sort(lefts.begin(), lefts.end());
        // Needs three columns to compare anything: at 1280 the second gap must equal the first,
        // and with the two columns of 1024 the loop does not run.
        for (int i = 2; i < lefts.size(); ++i)
            EXPECT_EQ(lefts.at(i) - lefts.at(i - 1), lefts.at(1) - lefts.at(0))
                << at << " · tiles evenly spaced";
        for (QAbstractButton* tile : tiles()) {
            // Two levels up from the tile: its parent is the grid's content and the next one the
            // view that clips it. mapTo gives the tile's corner in that view, so a tile scrolled
            // partly out fails.
            const QWidget* view = tile->parentWidget()->parentWidget();
            EXPECT_TRUE(QRect(QPoint(0, 0), view->size())
                            .contains(QRect(tile->mapTo(view, QPoint(0, 0)), tile->size())))
                << at << " · " << tile->accessibleName().toStdString();
            // Bold runs wider than the regular face, so a name that fits in bold fits in both. The
            // 20 px are kept back for the tile's sides.
            QFont bold = tile->font();
            bold.setBold(true);
            EXPECT_LE(QFontMetrics(bold).horizontalAdvance(tile->accessibleName()), tile->width() - 20)
                << at << " · " << tile->accessibleName().toStdString();
        }
    }
    // Signs the owner in again and hands the new access key to the terminal. The sign-in page then
    // leaves, and the test ends on the bare frame, as closeApp finds it in the other tests.
    test::signIn(*store, ownerId);
    TerminalAccess::instance().set(store->accessKey());
    ASSERT_EVENTUALLY_WITHIN(window.navigator()->routeCount() == 1, 20000);
}

// The fixed buttons take their room after the frame's first layout; the business name and the
// employee's button share what is left then, the button giving way first.
TEST_F(CutTextTest, TheAppBarSharesItsRoomAgainWhenTheFixedButtonsChange) {
    applyTheme(ThemeMode::light); // the program's sizes, whichever test ran before in this process
    test::awaitTask(store->setup(QStringLiteral("Bar Luna de la Plaza Mayor"),
                                 QStringLiteral("Lola Martínez"), QStringLiteral("135790")));
    test::signIn(*store, StaffOperations(*store).employees().first().id);
    // Begins with two fixed buttons, so that going to ten below is a change made after the first
    // layout.
    const test::FixedShown few(2);
    window.resize(1024, 768);
    startMainFlow(app->state().reload(), QString());
    ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    // The first layout has to be finished here. Otherwise the bar could be laid out once, with ten
    // buttons already, and the sharing after a change would go untested.
    settle();
    PosAppNotifiers::instance().setFixedShown(10);
    settle();
    const auto* business = ui.find<ElidedLabel>(QStringLiteral("main-business-name"));
    const auto* employee = ui.find<QAbstractButton>(QStringLiteral("active-waiter"));
    ASSERT_TRUE(business && employee);
    // The button has fallen back to the first name, while its tooltip keeps the whole name and the
    // role. The width it gave up is what lets the business name hold 160 px.
    EXPECT_EQ(employee->text(), QStringLiteral("Lola"));
    EXPECT_EQ(employee->toolTip(), QStringLiteral("Lola Martínez · Propietario"));
    EXPECT_GE(business->width(), 160) << business->text().toStdString();
}

namespace {

// A bar signed in on a catalogue with a name too long for its tile, the cash open and the last
// sale shown on the status strip.
class BusyBarTest : public CutTextTest {
protected:
    void SetUp() override {
        // The order counts: the base builds the app and its store, the setup creates the owner,
        // who signs in before the shift and the catalogue are written, and the reload comes last
        // so that the frame shows all of it.
        CutTextTest::SetUp();
        test::awaitTask(store->setup(QStringLiteral("Bodega La Bodeguilla"), QStringLiteral("Lola Martínez"),
                                     QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        TerminalAccess::instance().set(store->accessKey());
        CashOperations(*store).openShift(5000);
        CatalogueOperations catalogue(*store);
        // The products below are filed under the id this returns.
        const QString family =
            catalogue.saveCatalogueFamily(QStringLiteral("Bocadillos"), QStringLiteral("cocina"), 0);
        const Json prices{{"barra", 650}, {"salon", 700}, {"terraza", 750}};
        // Texts with accents need fromUtf8 below; all eight products get the same prices, since it
        // is their names that matter here.
        for (const char* name :
             {"Bocadillo de calamares a la andaluza con alioli casero", "Pepito de ternera", "Serranito",
              "Montado de lomo", "Tortilla", "Chivito", "Mixto", "Vegetal"})
            catalogue.saveCatalogueProduct(family, QString::fromUtf8(name), prices, 10);
        TpvOperations(*store).setTpvOption(QString::fromLatin1(option::mostrarUltimaVenta), Json(true));
        // Set directly on the state, with no sale made. The amounts are in cents: 1410 and 390
        // read «14,10 €» and «3,90 €» on the strip.
        app->state().sale().tactil().lastSaleTotal = 1410;
        app->state().sale().tactil().lastSaleChange = 390;
        startMainFlow(app->state().reload(), QString());
        ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("main-frame")), 20000);
    }
    void goTo(const QString& section) {
        startMainFlow(app->state().goSection(section), QString());
        // A fatal assertion leaves just this helper, not the test that called it; the caller goes
        // on and its own checks then run on the wrong section.
        ASSERT_EVENTUALLY(app->state().navigation().sectionName() == section && !app->state().busy());
        settle();
    }
    // The floor at `size` with the app bar's notice showing.
    void floorWithNotice(const QSize size) {
        window.resize(size);
        goTo(QStringLiteral("Salón"));
        // Comes after the page has opened and settled, so that the notice is given on the page to
        // be measured.
        app->state().message(QStringLiteral("Cambios guardados."));
        settle();
    }
    // NORVAN_LOOK_DIR keeps a picture of the window.
    void look(const QString& name) {
        // The folder has to exist already, as saving a pixmap creates none. The result is not
        // looked at, so a picture that cannot be written fails no test.
        if (const QString folder = qEnvironmentVariable("NORVAN_LOOK_DIR"); !folder.isEmpty())
            window.grab().save(folder + QStringLiteral("/cut-") + name + QStringLiteral(".png"));
    }
    // The controls of the top page or sheet the snack bar lies over.
    QStringList coveredBySnack() {
        auto* snack = ui.find<QLabel>(QStringLiteral("snackBar"));
        QStringList covered;
        // Reported as a finding on purpose: with an empty list a test would pass without any snack
        // bar having been measured.
        if (!snack || !snack->isVisible())
            return {QStringLiteral("no snack bar")};
        // When a sheet is open its controls are the ones in use, so those of the page below are
        // left out.
        QWidget* top = window.navigator()->topSheet();
        for (QWidget* control : (top ? top : window.navigator())->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
                !qobject_cast<QLineEdit*>(control))
                continue;
            // Takes the part of the control that its scroll leaves in sight. One scrolled out of
            // view has an empty region and cannot be covered.
            const QRect shown = control->visibleRegion().boundingRect();
            if (!control->isVisible() || shown.isEmpty())
                continue;
            // Both rects must be in the same coordinates: the control's is mapped to the window,
            // while the snack bar's geometry counts from its own parent, which has to share the
            // window's origin.
            if (shown.translated(control->mapTo(&window, QPoint(0, 0))).intersects(snack->geometry()))
                covered.append(control->objectName() + QLatin1Char(' ') + control->accessibleName());
        }
        // The floor's tables, which its plan paints.
        for (FloorCanvas* plan : (top ? top : window.navigator())->findChildren<FloorCanvas*>()) {
            if (!plan->isVisible())
                continue;
            const QRect shown = plan->visibleRegion().boundingRect();
            // The tables are painted, not widgets, so the search above cannot find them. Their
            // rects are in the plan's coordinates: cut to its visible part first, then mapped to
            // the window.
            for (const QRect& tile : plan->paintedControls())
                if ((tile & shown)
                        .translated(plan->mapTo(&window, QPoint(0, 0)))
                        .intersects(snack->geometry()))
                    covered.append(QStringLiteral("mesa en ") + QString::number(tile.x()) + u',' +
                                   QString::number(tile.y()));
        }
        return covered;
    }
};

} // namespace

// The business name beside a notice, the printer editor's toggles and the sale's status strip
// with its last sale once lost text their rows had the room for.
TEST_F(BusyBarTest, TheAppBarThePrinterEditorAndTheStatusStripShowTheirTextsWhole) {
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        const std::string at = std::to_string(size.width());
        floorWithNotice(size);
        const QList<QWidget*> notices = ui.all(QStringLiteral("feedbackNotice"));
        // One visible notice is enough, but there has to be one: without it the bar has more room
        // and the crowded case would not be measured.
        ASSERT_TRUE(std::any_of(notices.begin(), notices.end(), [](QWidget* notice) {
            return notice->isVisible();
        })) << at;
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at << " · Salón";
        goTo(QStringLiteral("Venta"));
        EXPECT_EQ(ui.text(QStringLiteral("sale-last-sale")),
                  QStringLiteral("Última venta 14,10 € · cambio 3,90 €"));
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at << " · Venta";

        startMainFlow(printerSettings(app->state()), QString());
        ui.click(QStringLiteral("printer-add"));
        // This toggle belongs to the editor, so seeing it means the editor has been built and not
        // just the list of printers.
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("printer-comandero-beep")));
        settle();
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at << " · impresora";
        // Closes from the top until the frame alone is left, without assuming how many routes the
        // editor has opened.
        while (window.navigator()->routeCount() > 1) {
            window.navigator()->requestClose();
            settle();
        }
    }
}

// A red sentence once covered the lowest tile and its price on the sale screen at 1024, and a
// saved printer half the drop-down of a destination on the printers page at 1280.
TEST_F(BusyBarTest, TheSnackBarCoversNoControlOnTheSaleScreenNorThePrintersPage) {
    window.resize(1024, 768);
    goTo(QStringLiteral("Venta"));
    app->state().message(QStringLiteral("Selecciona primero una línea del ticket."), true);
    settle();
    EXPECT_THAT(coveredBySnack(), testing::IsEmpty()) << "sale at 1024";

    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        window.resize(size);
        goTo(QStringLiteral("Salón"));
        // The next two checks keep the test from passing idly: with no plan, or none of its tables
        // painted, coveredBySnack would have no tables to find.
        ASSERT_TRUE(ui.find<FloorCanvas>());
        ASSERT_FALSE(ui.find<FloorCanvas>()->paintedControls().isEmpty());
        app->state().message(QStringLiteral("3 unidades guardadas en la cola de impresión."));
        settle();
        EXPECT_THAT(coveredBySnack(), testing::IsEmpty()) << "floor at " << size.width();
        look(QStringLiteral("snack-floor-") + QString::number(size.width()));
    }

    // The printers page rebuilds its list after each notice: the snack bar follows it.
    const QString barra = PrinterOperations(*store).savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("Barra"), QStringLiteral("127.0.0.1"), 9, true));
    // Both printers point at this computer itself, so the drawer test below contacts no device
    // elsewhere.
    PrinterOperations(*store).savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("Cocina"), QStringLiteral("127.0.0.1"), 9, false));
    window.resize(1280, 800);
    startMainFlow(printerSettings(app->state()), QString());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("printers-page")));
    settle();
    // Given once the page is up and settled, so that the bar has to find its place over the two
    // saved printers.
    app->state().message(QStringLiteral("Impresora guardada. Imprime la página de prueba."));
    settle();
    EXPECT_THAT(coveredBySnack(), testing::IsEmpty()) << "printers at 1280";
    look(QStringLiteral("snack-printers-saved"));
    // The button's name ends in the id that savePrinterDevice returned for the first printer.
    ui.click(QStringLiteral("printer-drawer-") + barra);
    // The sentence about the pulse comes after the attempt has ended, hence up to 20 s. Both
    // spellings are taken, since the word may open the sentence or stand inside it.
    ASSERT_EVENTUALLY_WITHIN(ui.text(QStringLiteral("snackBar")).contains(QStringLiteral("pulso")) ||
                                 ui.text(QStringLiteral("snackBar")).contains(QStringLiteral("Pulso")),
                             20000);
    settle();
    EXPECT_THAT(coveredBySnack(), testing::IsEmpty()) << "drawer test at 1280";
    look(QStringLiteral("snack-printers-drawer"));
}

// A first day walked at 1024: the guided start's drawer step ran off the right edge and its
// subtitle was "Fi…", and the status strip cut the change the waiter needs with the drawer open.
TEST_F(BusyBarTest, AFirstDayAt1024ShowsWhatItNeedsWhole) {
    applyTheme(ThemeMode::light); // the program's sizes
    const test::FixedShown ten(10);
    // Replaces the amounts from SetUp. «30,75 €» is one digit longer than the «3,90 €» set there,
    // so the strip needs more width.
    app->state().sale().tactil().lastSaleTotal = 1925;
    app->state().sale().tactil().lastSaleChange = 3075;
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        window.resize(size);
        const std::string at = std::to_string(size.width());
        goTo(QStringLiteral("Venta"));
        const auto* lastSale = ui.find<QLabel>(QStringLiteral("sale-last-sale"));
        ASSERT_TRUE(lastSale && lastSale->isVisible()) << at;
        EXPECT_EQ(lastSale->text(), QStringLiteral("Última venta 19,25 € · cambio 30,75 €")) << at;
        // A plain QLabel clips its text without a "…", so cutTexts would not notice. The width
        // against the size hint does, and the next check catches a label that runs past its
        // parent's right edge.
        EXPECT_GE(lastSale->width(), lastSale->sizeHint().width()) << at;
        EXPECT_LE(lastSale->geometry().right(), lastSale->parentWidget()->width()) << at;
        look(QString::number(size.width()) + QStringLiteral("-venta"));
    }

    // The guided start, every step at 1024: nothing beyond the right edge, the subtitle whole.
    window.resize(1024, 768);
    goTo(QStringLiteral("Salón"));
    startMainFlow(openSetupWizard(app->state(), {}), QString());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("setup-wizard")));
    for (const char* step : {"negocio", "impresoras", "cajon", "personal", "carta", "salon"}) {
        ui.click(QStringLiteral("wizard-step-") + QString::fromLatin1(step));
        // The button being checked is what tells that the step has changed: wizard-next can still
        // be the one of the step before.
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("wizard-next")) &&
                          ui.find<QAbstractButton>(QStringLiteral("wizard-step-") + QString::fromLatin1(step))
                              ->isChecked());
        settle();
        for (const QScrollArea* scroll : ui.all<QScrollArea>()) {
            if (scroll->isVisible()) {
                // A horizontal scroll bar appears when the contents are wider than the view, which
                // is how a step running off the right edge shows itself.
                EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
                    << step << " · " << scroll->objectName().toStdString();
            }
        }
        const auto* subtitle = ui.find<ElidedLabel>(QStringLiteral("wizard-subtitle"));
        ASSERT_TRUE(subtitle);
        // Stricter than cutTexts, which accepts a cut when the row has no room: the subtitle must
        // be whole in any case.
        EXPECT_EQ(subtitle->text(), subtitle->fullText()) << step;
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << step;
        look(QStringLiteral("wizard-") + QString::fromLatin1(step));
    }
}

// With ten fixed buttons and the notice's check beside it, the business name was «Bode…» at 1024
// while the employee's button kept the whole name and a blank after it.
TEST_F(BusyBarTest, TheAppBarKeepsTheBusinessNameReadableBesideTheNotice) {
    applyTheme(ThemeMode::light);
    const test::FixedShown ten(10);
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        const std::string at = std::to_string(size.width());
        floorWithNotice(size);
        // Makes sure the notice takes its place in the bar, since the widths below are about
        // sharing the room beside it.
        ASSERT_TRUE(ui.find(QStringLiteral("terminalFeedback"))->isVisible()) << at;
        auto* business = ui.find<ElidedLabel>(QStringLiteral("main-business-name"));
        auto* employee = ui.find<QAbstractButton>(QStringLiteral("active-waiter"));
        ASSERT_TRUE(business && employee);
        // At 1024 the two cannot both be whole: the business name may be cut, but not before
        // «Bodega La» nor below businessLeast, and the employee's button goes down to the first
        // name. At 1280 both show in full.
        if (size.width() == 1024) {
            EXPECT_TRUE(business->text().startsWith(QStringLiteral("Bodega La")))
                << at << " · " << business->text().toStdString();
            EXPECT_GE(business->width(), businessLeast) << at;
            EXPECT_EQ(employee->text(), QStringLiteral("Lola")) << at;
        } else {
            EXPECT_EQ(business->text(), QStringLiteral("Bodega La Bodeguilla")) << at;
            EXPECT_EQ(employee->text(), QStringLiteral("Lola Martínez")) << at;
        }
        EXPECT_EQ(employee->toolTip(), QStringLiteral("Lola Martínez · Propietario")) << at;
        // No more blank after the name than before the avatar.
        const auto [before, after] = blanksInside(employee);
        // With 8 px before the avatar, up to 11 after the name are accepted. More would mean the
        // button holds on to width that the business name could use.
        EXPECT_LE(after, before + 3) << at << " · " << employee->text().toStdString();
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at;
        look(QStringLiteral("app-bar-") + QString::fromStdString(at));
    }
}

// At 1024 the sale screen's bar cut the business name to «Bodega …» beside the notice's check, the
// part payment's ⌫ lay half under the fold, the Z's count by coins and notes needed a scroll, the
// Acciones tiles cut their labels and the notes sheet its quick chips.
TEST_F(BusyBarTest, TheSaleScreenAndItsSheetsShowTheirControlsWhole) {
    applyTheme(ThemeMode::light);
    const test::FixedShown ten(10);
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        window.resize(size);
        const std::string at = std::to_string(size.width());
        goTo(QStringLiteral("Venta"));
        app->state().message(QStringLiteral("Cambios guardados."));
        settle();
        const QList<QWidget*> notices = ui.all(QStringLiteral("feedbackNotice"));
        ASSERT_TRUE(std::any_of(notices.begin(), notices.end(), [](QWidget* notice) {
            return notice->isVisible();
        })) << at;
        // Venta has a business name of its own, apart from the main bar's, and here it must be
        // whole at both sizes.
        const auto* business = ui.find<ElidedLabel>(QStringLiteral("sale-business-name"));
        ASSERT_TRUE(business && business->isVisible()) << at;
        EXPECT_EQ(business->text(), QStringLiteral("Bodega La Bodeguilla")) << at;
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at << " · Venta";
        look(QStringLiteral("sale-bar-") + QString::fromStdString(at));

        // The sheets over the sale, each closed again before the next. Acciones' tiles paint their
        // texts: a tile's text is what it shows.
        const QList<std::tuple<const char*, std::function<QCoro::Task<void>()>, QString>> sheets{
            {"parte",
             [this] {
                 // The first of two equal parts: 705 is half of 1410.
                 return askPayment(window.prompts(),
                                   paymentDialogInputs(1410, 705, QStringLiteral("Parte 1 de 2"), false,
                                                       QStringLiteral("cash,card,bizum"),
                                                       QStringLiteral("cash"), true, false));
             },
             QStringLiteral("payment-key-backspace")},
            {"z", [this] { return cashCount(app->state(), true); },
             QStringLiteral("cash-amount-breakdown cash-key-backspace")},
            {"acciones", [this] { return openUtilities(app->state(), app->state().current()); }, QString()},
            // Its quick chips showed «Clien…itual» with room beside them.
            {"notas", [this] { return askNotes(window.prompts()); },
             QStringLiteral("account-notes-preset-0")},
        };
        for (const auto& [name, open, control] : sheets) {
            startMainFlow(open(), QString());
            ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2) << name;
            settle();
            const std::string where = at + " · " + name;
            // An empty text gives no ids and the loop does not run; for "z" it runs twice, once
            // for each control.
            for (const QString& id : control.split(u' ', Qt::SkipEmptyParts)) {
                QWidget* shown = ui.find(id);
                ASSERT_TRUE(shown && shown->isVisible()) << where << " · " << id.toStdString();
                // Equal rects mean that no ancestor cuts any of the control, so it can be reached
                // without scrolling.
                EXPECT_EQ(inSight(shown), shown->rect()) << where << " · " << id.toStdString();
            }
            // Every section of Acciones in turn.
            const QList<QAbstractButton*> sections =
                ui.all<QAbstractButton>(QRegularExpression(QStringLiteral("^utilities-section-")));
            // The list is empty on a sheet without such buttons, and the loop is skipped. The
            // tiles are looked up again after each click, because the click changes which of them
            // are shown.
            for (QAbstractButton* section : sections) {
                section->click();
                settle();
                for (const QAbstractButton* tile :
                     ui.all<QAbstractButton>(QRegularExpression(QStringLiteral("^utility-")))) {
                    if (tile->isVisible()) {
                        // Any "…" fails here, whether or not there was room; cutTexts would let
                        // one pass on a tile with no longer tooltip or name to compare.
                        EXPECT_FALSE(tile->text().contains(kEllipsis))
                            << where << " · " << tile->text().toStdString();
                    }
                }
                if (section->accessibleName() == QStringLiteral("Servicio"))
                    look(QStringLiteral("acciones-servicio-") + QString::fromStdString(at));
            }
            // Measures the sheet as the loop left it, which for Acciones is its last section.
            EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << where;
            look(QString::fromLatin1(name) + u'-' + QString::fromStdString(at));
            window.navigator()->requestClose();
            ASSERT_EVENTUALLY(window.navigator()->routeCount() == 1 && !app->state().busy()) << where;
        }
    }
}

// The invoice form's last lines, the usual discount's note under its field, lay below the end of
// its scroll at 1024: the form asked for the height of its text at the width without a scroll bar.
TEST_F(BusyBarTest, TheInvoiceFormScrollsToItsLastLineWhole) {
    applyTheme(ThemeMode::light);
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        window.resize(size);
        const std::string at = std::to_string(size.width());
        goTo(QStringLiteral("Salón"));
        // The lambda captures nothing and takes the navigator as a parameter. Parameters are
        // copied into the coroutine, while captures would stay in the lambda object, gone at the
        // end of this statement with the dialog still open. The QPointer turns null if the
        // navigator is destroyed meanwhile.
        startMainFlow(
            [](QPointer<Navigator> navigator) -> QCoro::Task<void> {
                // The receipt is made up on the spot and handed to the dialog; nothing is seeded
                // in the store for it.
                co_await showInvoiceDialog(
                    navigator,
                    InvoiceRequest{Receipt{QStringLiteral("r1"), QStringLiteral("T-1"), QString(), 1250, {}},
                                   QStringLiteral("factura")});
            }(window.navigator()),
            QString());
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("invoice-discount-note"))) << at;
        settle();
        auto* note = ui.find<QLabel>(QStringLiteral("invoice-discount-note"));
        // Three levels up from the note: the form, the scroll's view and the scroll area itself.
        // If that nesting changes the cast gives null, and the assertion below stops the test.
        auto* scroll = qobject_cast<QScrollArea*>(note->parentWidget()->parentWidget()->parentWidget());
        ASSERT_TRUE(scroll) << at;
        // Goes to the very end. A form that asks for too little height has too low a maximum, and
        // the note would still be cut there.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        EXPECT_EQ(inSight(note), note->rect()) << at;
        EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at;
        look(QStringLiteral("invoice-") + QString::fromStdString(at));
        window.navigator()->requestClose();
        ASSERT_EVENTUALLY(window.navigator()->routeCount() == 1) << at;
    }
}

// The classic screen's account panel: «Pre-cuenta» was cut at 1280 beside «Enviar (n)» and
// «Cobrar»; «Cuenta pedida» is longer still, and «Pre-cuenta desfasada» longer again.
TEST_F(BusyBarTest, TheClassicAccountsButtonsShowTheirTextsWhole) {
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::disposicionVenta), Json("clasica"));
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), Json(true));
    const QString owner = StaffOperations(*store).employees().first().id;
    test::seed(internal(*store).database(),
               test::ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Caña")});
    test::seed(
        internal(*store).database(),
        test::OrderSeed{.id = QStringLiteral("a1"), .employeeId = owner, .label = QStringLiteral("Barra 1")});
    test::seed(internal(*store).database(), test::LineSeed{.id = QStringLiteral("l1"),
                                                           .orderId = QStringLiteral("a1"),
                                                           .name = QStringLiteral("Caña"),
                                                           .quantity = 12});
    // The steps build on each other in one store and cannot be reordered: 0 is the plain account,
    // 1 asks for the bill, 2 adds a line after that request, which makes the pre-bill out of date.
    for (const int step : {0, 1, 2}) {
        const bool requested = step >= 1;
        if (step == 1)
            PreBillOperations(*store).requestBill(QStringLiteral("a1"));
        if (step == 2)
            test::seed(internal(*store).database(), test::LineSeed{.id = QStringLiteral("l2"),
                                                                   .orderId = QStringLiteral("a1"),
                                                                   .name = QStringLiteral("Caña"),
                                                                   .quantity = 1});
        // Needed after each step, because the bill and the lines were written to the store and not
        // through the state.
        startMainFlow(app->state().reload(), QString());
        ASSERT_EVENTUALLY(!app->state().busy());
        for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
            window.resize(size);
            goTo(QStringLiteral("Salón"));
            // Chooses the account before Venta opens, so that the panel shows a1 with its buttons.
            app->state().openSale(QStringLiteral("a1"));
            goTo(QStringLiteral("Venta"));
            const std::string at = std::to_string(size.width()) + (step == 2   ? " · desfasada"
                                                                   : requested ? " · cuenta pedida"
                                                                               : "");
            for (const char* id : {"classic-order-send", "classic-order-charge", "classic-order-prebill"}) {
                const auto* button = ui.find<QPushButton>(QString::fromLatin1(id));
                ASSERT_TRUE(button && button->isVisible()) << at << " · " << id;
                // A push button's size hint has room for its whole text, so a narrower one would
                // clip it, and without a "…" cutTexts could not tell.
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << at << " · " << button->text().toStdString();
            }
            EXPECT_THAT(cutTexts(&window), testing::IsEmpty()) << at;
            look(QStringLiteral("classic-") + QString::number(size.width()) +
                 (step == 2   ? QStringLiteral("-desfasada")
                  : requested ? QStringLiteral("-pedida")
                              : QString()));
        }
    }
}
