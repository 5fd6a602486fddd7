/*
 * Taps the choice pickers of three screens from one table of cases: the ticket filters, the
 * article list order and a terminal option. Each case builds its screen, finds the picker by
 * object name and taps it twice, first closing the list without an answer, then answering with an
 * index. The stored value is read back after both taps, and filter rows must also keep their
 * places. A tapped question waits in the scripted prompts, so the test answers it before tapping
 * again.
 */
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/catalogue/catalogue_article_panel.h"
#include "presentation/configuration/configuration_entries.h"
#include "presentation/configuration/tpv_config_page.h"
#include "presentation/documents/document_history_view.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/prompts/choice_picker.h"
#include "support/eventually.h"

#include <QApplication>
#include <QPointer>

using namespace norvan;

namespace {

class TouchPickersTest : public test::SignedInState {};

// A picker's tap asks its options as the list of big rows, the current one marked; the row chosen
// is stored as the drop-down it replaced stored it, and a closed list changes nothing.
TEST_F(TouchPickersTest, EachScreensPickerOffersItsEntriesAndStoresTheOneChosen) {
    // The table's lambdas capture this by reference and read it when called, so it must outlive
    // the table and point to the current case's screen. It turns null by itself when that screen
    // is deleted at the end of a pass.
    QPointer<QWidget> shown;
    const struct {
        const char* screen;
        std::function<QWidget*()> build;
        QString id;
        QString title;
        QStringList options;
        // Zero-based place in the options, sent as the answer: 2 in the first case is Tarjeta,
        // stored as "card".
        int chosen;
        std::function<QString()> stored;
        QString expected;
        // A filter row: no picker moves or changes width with a choice.
        bool steady;
    } cases[] = {
        {"Tickets filters",
         [&] {
             return new DocumentHistoryView(*state, HistoryPeriod::todo, QStringLiteral("all"), std::nullopt);
         },
         QStringLiteral("history-method"),
         QStringLiteral("Forma de pago"),
         {QStringLiteral("Cualquier forma de pago"), QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"),
          QStringLiteral("Bizum")},
         2,
         [&] {
             // This choice is read from the view's own model, so it needs the live widget; no
             // method chosen reads as an empty string.
             auto* view = qobject_cast<DocumentHistoryView*>(shown.data());
             return view ? view->model().method().value_or(QString()) : QString();
         },
         QStringLiteral("card"),
         true},
        {"article list order",
         [&] { return new CatalogueArticlePanel(*state); },
         QStringLiteral("catalogue-order"),
         QStringLiteral("Orden de la lista"),
         {QStringLiteral("Nombre A–Z"), QStringLiteral("Nombre Z–A"), QStringLiteral("Código / PLU"),
          QStringLiteral("Mi botonera")},
         2,
         [&] { return state->features().catalogueFilters.order; },
         QStringLiteral("code"),
         true},
        {"terminal options",
         [&]() -> QWidget* {
             TpvPageRequest request;
             request.sections = {QStringLiteral("Apariencia")};
             request.keys = {QLatin1String(option::teclado)};
             return new TpvConfigPage(*store, prompts, request, [](const QString&) {});
         },
         QStringLiteral("option-teclado-choice"),
         QStringLiteral("Teclado numérico"),
         {QStringLiteral("Calculadora"), QStringLiteral("Teléfono")},
         1,
         [&] { return TpvOperations(*store).tpvText(QLatin1String(option::teclado)); },
         QStringLiteral("telefono"),
         false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.screen);
        std::unique_ptr<QWidget> screen(each.build());
        shown = screen.get();
        screen->resize(1024, 768);
        // Without this no picker counts as visible, and the search below skips hidden ones.
        screen->show();
        // A screen that redraws leaves its old picker hidden until it goes.
        const auto find = [&]() -> ChoicePicker* {
            for (ChoicePicker* candidate : screen->findChildren<ChoicePicker*>(each.id))
                if (candidate->isVisible())
                    return candidate;
            return nullptr;
        };
        ChoicePicker* picker = nullptr;
        // The assignment inside the condition is meant: it keeps the picker that ended the wait.
        ASSERT_EVENTUALLY(picker = find());
        EXPECT_EQ(picker->texts(), each.options);
        const auto places = [&] {
            QList<QRect> rects;
            // No name is given here, so a neighbour pushed aside by a wider text is caught too.
            for (ChoicePicker* candidate : screen->findChildren<ChoicePicker*>())
                if (candidate->isVisible())
                    rects.append(QRect(candidate->mapTo(screen.get(), QPoint()), candidate->size()));
            return rects;
        };
        // The totals come from a worker and may change the filters' height: their place counts once
        // they are there.
        const auto settled = [&] {
            // The other two screens give a null cast and count as settled at once.
            auto* view = qobject_cast<DocumentHistoryView*>(shown.data());
            return !view || !view->model().totalsLoading();
        };
        ASSERT_EVENTUALLY(settled());
        const QList<QRect> placed = places();
        const int before = picker->currentIndex();
        const QString kept = each.stored();

        const qsizetype asked = prompts.asked().size();
        picker->click();
        ASSERT_EVENTUALLY(prompts.waiting());
        ASSERT_EQ(prompts.asked().size(), asked + 1);
        EXPECT_EQ(prompts.asked().last().kind, QStringLiteral("choose"));
        EXPECT_EQ(prompts.asked().last().title, each.title);
        EXPECT_EQ(prompts.asked().last().buttons, each.options);
        // An invalid variant stands for the list closed without a choice; the events are then run
        // so that a late change would show in the checks.
        prompts.answer(QVariant());
        QApplication::processEvents();
        EXPECT_EQ(picker->currentIndex(), before);
        EXPECT_EQ(each.stored(), kept);

        // Looked up again, as a redraw may have replaced the picker.
        ASSERT_EVENTUALLY(picker = find());
        picker->click();
        ASSERT_EVENTUALLY(prompts.waiting());
        prompts.answer(each.chosen);
        ASSERT_EVENTUALLY(each.stored() == each.expected) << each.stored().toStdString();
        // The null check comes first, so the text is read only from a picker that is on screen.
        ASSERT_EVENTUALLY((picker = find()) && picker->currentText() == each.options.at(each.chosen));
        if (each.steady) {
            // The choice may set the totals loading again, so the places are compared only after
            // they arrive and pending events have run.
            ASSERT_EVENTUALLY(settled());
            QApplication::processEvents();
            EXPECT_EQ(places(), placed);
        }
    }
}

} // namespace
