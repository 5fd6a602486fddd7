/*
 * Tests the catalogue of utility actions at two levels. The model tests build a request from
 * hand-made entries and read back sections, counts, reasons, tiles and search results without a
 * window. The dialog tests show the widget itself, reach its parts by object name and check what
 * it answers. Both rest on the same helpers: entry makes an action, request wraps a list of them,
 * and the dialog fixture adds the session key, which must equal the terminal's for the catalogue
 * to show.
 */
#include "presentation/sale/utilities_dialog.h"
#include "presentation/sale/utilities_model.h"
#include "presentation/shell/terminal_access.h"
#include "support/window_probe.h"

#include <QLineEdit>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Availability is not a flag here: an entry is available when its action member holds a callable.
// With available false the member stays empty, which is what greys the tile. The coroutine does
// nothing, since the tests look at which entry is answered and not at what it runs.
UtilityAction entry(const char* section, const char* title, bool available = true,
                    const char* subtitle = "") {
    UtilityAction action;
    action.section = QString::fromUtf8(section);
    action.title = QString::fromUtf8(title);
    action.subtitle = QString::fromUtf8(subtitle);
    if (available)
        action.action = []() -> QCoro::Task<void> { co_return; };
    return action;
}

// The default initial section is left without entries in some lists on purpose, so that the
// fallback is exercised. The access key is not set here; the dialog fixture's opened() adds it.
UtilitiesRequest request(QList<UtilityAction> actions, const char* initial = "Mesa y cuenta") {
    return {std::move(actions), QString::fromUtf8(initial), QString(), QString()};
}

// tiles() gives indexes into the request's actions, not actions, so each one is looked up there.
// The order is kept: a comparison with this list checks the display order too.
QStringList titles(const UtilitiesModel& model) {
    QStringList shown;
    for (const int index : model.tiles())
        shown.append(model.request().actions.at(index).title);
    return shown;
}

} // namespace

TEST(UtilitiesModelTest, SectionsKeepTheirOrderAndTheInitialOneFallsBack) {
    // The entries arrive out of order and General comes twice, so the expected list shows that
    // sections follow a fixed order, appear once, and are left out when they have no entries.
    const UtilitiesModel model(request({entry("General", "Diagnóstico"), entry("Otros", "Uno"),
                                        entry("Caja", "Abrir cajón"), entry("Documentos", "Histórico"),
                                        entry("Servicio", "Invitación"), entry("General", "Pantalla")}));
    EXPECT_EQ(model.sections(),
              (QStringList{QStringLiteral("Servicio"), QStringLiteral("Documentos"), QStringLiteral("Caja"),
                           QStringLiteral("General"), QStringLiteral("Otros")}));
    // "Mesa y cuenta" has nothing: the first section in order.
    EXPECT_EQ(model.selected(), QStringLiteral("Servicio"));
    // Caja comes before General in section order, yet General is selected: a requested section
    // that has entries wins over the first one.
    EXPECT_EQ(UtilitiesModel(request({entry("Caja", "X"), entry("General", "Y")}, "General")).selected(),
              QStringLiteral("General"));
}

TEST(UtilitiesModelTest, CountsReasonsAndPlannedSections) {
    const UtilitiesModel model(
        request({entry("Mesa y cuenta", "Unir mesa", false), entry("Mesa y cuenta", "Separar mesa", false),
                 entry("Mesa y cuenta", "Comensales", false), entry("Próximamente", "A"),
                 entry("Próximamente", "B", false), entry("Próximamente", "C")}));
    // The count depends on the section. Here none of the three entries has an action, giving 0 of
    // 3, while the planned section counts its whole list: A, B and C make 3 although B is
    // unavailable.
    EXPECT_EQ(model.sectionCount(QStringLiteral("Mesa y cuenta")), QStringLiteral("0 de 3 disponibles"));
    EXPECT_EQ(model.sectionCount(QStringLiteral("Próximamente")), QStringLiteral("3 previstas"));
    // Greyed entries still show, each with its reason.
    EXPECT_EQ(titles(model), (QStringList{QStringLiteral("Unir mesa"), QStringLiteral("Separar mesa"),
                                          QStringLiteral("Comensales")}));
    // Without a disabledReason the entry gives a general text; once one is set, it replaces that
    // text.
    UtilityAction refused = entry("Documentos", "Histórico", false);
    EXPECT_EQ(refused.reason(), QStringLiteral("Abre o elige una cuenta primero"));
    refused.disabledReason = QStringLiteral("Tu perfil no tiene permiso");
    EXPECT_EQ(refused.reason(), QStringLiteral("Tu perfil no tiene permiso"));
}

TEST(UtilitiesModelTest, SearchFindsAcrossSectionsWithTheConfigurationRule) {
    // The initial section, "Mesa y cuenta", holds just "Dividir cuenta", which is why a blank
    // search shows that single tile.
    UtilitiesModel model(
        request({entry("Mesa y cuenta", "Dividir cuenta", true, "unidades, comensal o partes"),
                 entry("Caja", "Informe X y cierre Z", true, "relevo y arqueo"),
                 entry("General", "Impresoras", false), entry("Documentos", "Importar carta"),
                 entry("Servicio", "Impresión de prueba"), entry("Servicio", "Zona terraza")}));
    struct Case {
        const char* text;
        QStringList found;
    };
    const QString divide = QStringLiteral("Dividir cuenta");
    const QString report = QStringLiteral("Informe X y cierre Z");
    const QString printers = QStringLiteral("Impresoras");
    const QString import = QStringLiteral("Importar carta");
    const QString test = QStringLiteral("Impresión de prueba");
    // Results come in the order of the request, not of the sections: "imp" gives General,
    // Documentos, Servicio, where section order would put Servicio first. "z" finds the word in
    // "cierre Z" but not "Zona", which merely begins with it.
    const Case cases[] = {
        {"   ", {divide}}, // blanks are no search: the selected section shows
        {"de", {test}},    // stop words alone search with themselves
        {"z", {report}},   // one letter: whole words only
        {"imp", {printers, import, test}},
        {"impresoras", {printers}},
        {"impresora", {printers}}, // seven letters tolerate another ending
        {"IMPRESIÓN", {test}},
        {"comensal", {divide}}, // the subtitle counts
        {"¿?!", {}},
    };
    // One model goes through all the rows, so each search also has to replace the one before it.
    // The row's text is printed when it fails.
    for (const Case& c : cases) {
        model.setSearch(QString::fromUtf8(c.text));
        EXPECT_EQ(titles(model), c.found) << c.text;
    }
    // These two lines depend on the last row of the table: "¿?!" is still the search, so the title
    // is that of a search and the count is 0. A row added after it would change the count.
    EXPECT_EQ(model.title(), QStringLiteral("Resultados de acciones"));
    EXPECT_EQ(model.description(), QStringLiteral("0 coincidencias"));
    model.setSearch(QStringLiteral("impresoras"));
    EXPECT_EQ(model.description(), QStringLiteral("1 coincidencia"));
    model.setSearch(QStringLiteral("imp"));
    EXPECT_EQ(model.description(), QStringLiteral("3 coincidencias"));

    // Choosing a section also drops the search. If "imp" stayed, the tiles would still be its
    // three matches instead of Caja's one entry.
    model.selectSection(QStringLiteral("Caja"));
    EXPECT_TRUE(model.search().isEmpty());
    EXPECT_EQ(model.title(), QStringLiteral("Caja"));
    EXPECT_EQ(titles(model), QStringList{report});
}

// The dialog compares its request's key with the terminal's, a global that earlier tests of the
// same process (the main screen's) leave set: each test states the session it opens under.
class UtilitiesDialogTest : public ::testing::Test {
protected:
    // The key must match the one opened() puts in the request, or the dialog would open on the
    // notice of a changed session. TearDown empties it so that the next test in the process does
    // not inherit it.
    void SetUp() override { TerminalAccess::instance().set(QStringLiteral("olga")); }
    void TearDown() override { TerminalAccess::instance().set(QString()); }

    static UtilitiesRequest opened(QList<UtilityAction> actions) {
        UtilitiesRequest made = request(std::move(actions));
        made.accessKey = QStringLiteral("olga");
        return made;
    }
};

TEST_F(UtilitiesDialogTest, ATapAnswersItsEntryAndASectionTapClearsTheSearch) {
    UtilitiesDialog dialog(opened({entry("Mesa y cuenta", "Unir mesa", false), entry("Caja", "Abrir cajón"),
                                   entry("Servicio", "Invitación")}));
    dialog.resize(1024, 700);
    dialog.show();
    test::WindowProbe ui(dialog);
    EXPECT_EQ(ui.text(QStringLiteral("utilities-title")), QStringLiteral("Mesa y cuenta"));
    EXPECT_TRUE(ui.shown(QStringLiteral("utilities-grid-Mesa y cuenta")));
    // A greyed tile does not answer.
    ui.find<QAbstractButton>(QStringLiteral("utility-Unir mesa"))->click();
    EXPECT_FALSE(dialog.answered());

    // No entry contains "zzz", so the empty notice takes the place of the tiles and the later
    // section tap has a search to clear.
    ui.type(QStringLiteral("actions-search"), QStringLiteral("zzz"));
    EXPECT_EQ(ui.text(QStringLiteral("utilities-title")), QStringLiteral("Resultados de acciones"));
    EXPECT_EQ(ui.text(QStringLiteral("utilities-description")), QStringLiteral("0 coincidencias"));
    EXPECT_TRUE(ui.shown(QStringLiteral("utilities-empty")));
    ui.find<QAbstractButton>(QStringLiteral("utilities-section-Caja"))->click();
    EXPECT_TRUE(ui.find<QLineEdit>(QStringLiteral("actions-search"))->text().isEmpty());
    EXPECT_EQ(ui.text(QStringLiteral("utilities-title")), QStringLiteral("Caja"));

    ui.find<QAbstractButton>(QStringLiteral("utility-Abrir cajón"))->click();
    ASSERT_TRUE(dialog.answered());
    // The answer is the entry's index in the request's list: "Unir mesa" is 0 and "Abrir cajón" 1.
    // Its position inside its own section would be 0, so the two cannot be confused here.
    EXPECT_EQ(dialog.result().result(), QVariant(1));
}

TEST_F(UtilitiesDialogTest, AChangeOfSessionReplacesTheCatalogueWithItsNotice) {
    UtilitiesDialog dialog(opened({entry("Caja", "Abrir cajón")}));
    dialog.resize(1024, 700);
    dialog.show();
    test::WindowProbe ui(dialog);
    EXPECT_TRUE(ui.shown(QStringLiteral("utility-Abrir cajón")));
    // The key changes while the dialog is open, and the tile has to disappear without the dialog
    // being reopened.
    TerminalAccess::instance().set(QStringLiteral("pepe"));
    EXPECT_FALSE(ui.shown(QStringLiteral("utility-Abrir cajón")));
    ui.click(QStringLiteral("sessionChangedClose"));
    ASSERT_TRUE(dialog.answered());
    // Closing from the notice does answer, but with an invalid QVariant, so a caller can tell it
    // from the index of a chosen entry.
    EXPECT_FALSE(dialog.result().result().isValid());
}
