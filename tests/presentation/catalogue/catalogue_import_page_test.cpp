/*
 * Drives the catalogue import page through its real window: pick a file, look at the preview, run
 * the import, then check the database. Files and confirmations come from scripted prompts, which
 * have to be queued before the click that asks for them. The page works asynchronously, so the
 * tests wait for a widget to appear before they use the next one. They cover the question asked on
 * closing with an unapplied import and the destination chosen for each new family.
 */
#include "presentation/catalogue/import_page_model.h"

#include "../configuration/opened_entry_page.h"
#include "presentation/prompts/choice_picker.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace norvan;

namespace {

using CatalogueImportPageTest = test::OpenedEntryPage;

} // namespace

TEST_F(CatalogueImportPageTest, TheHubEntryImportsACatalogueAndUnappliedFilesHoldTheClose) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("carta.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Semicolons separate the columns because the prices use a decimal comma. Both rows name the
    // same family, which does not exist yet.
    file.write("CODIGO;DESCRI;FAMILIA;PVP;IVA\nT1;TOSTADA;DESAYUNOS;2,20;10\nT2;ZUMO;DESAYUNOS;3,00;10\n");
    // Closing writes out the buffered text; otherwise the page could read an empty or partial
    // file.
    file.close();

    openEntry(QStringLiteral("import"));
    ASSERT_TRUE(page);
    navigator.show();
    test::WindowProbe ui(navigator);
    auto* pick = ui.find<QAbstractButton>(QStringLiteral("import-pick"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->text(), QStringLiteral("Elegir ficheros…"));
    prompts.script(QStringList{file.fileName()});
    ui.click(QStringLiteral("import-pick"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("import-run")));
    // With a file loaded, the same button offers to add more files to the import.
    EXPECT_EQ(ui.find<QAbstractButton>(QStringLiteral("import-pick"))->text(),
              QStringLiteral("Añadir ficheros…"));
    EXPECT_EQ(ui.find<QAbstractButton>(QStringLiteral("import-run"))->text(),
              QStringLiteral("Importar 2 artículos"));
    EXPECT_TRUE(ui.shown(QStringLiteral("import-preview-table")));

    // The import is prepared but not applied, so closing has to ask first. The answer is given by
    // hand here, once the prompt is waiting, so that its wording can be checked while it is open;
    // a no keeps the page.
    navigator.requestClose();
    ASSERT_EVENTUALLY(prompts.waiting());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Cambios sin guardar"));
    EXPECT_EQ(
        prompts.asked().last().text,
        QStringLiteral("La importación todavía no se ha aplicado. Puedes seguir revisándola o descartar esta "
                       "preparación para salir."));
    prompts.answer(false);
    EXPECT_FALSE(closed());

    prompts.script(true);
    // Below the preview, out of the window: a tap on the screen would miss it.
    ui.find<QAbstractButton>(QStringLiteral("import-run"))->click();
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("import-result")));
    // DESAYUNOS is one new family, and T1 and T2 are the two articles.
    EXPECT_EQ(ui.text(QStringLiteral("import-summary")),
              QStringLiteral("1 familia nueva · 2 artículos nuevos"));
    EXPECT_TRUE(ui.text(QStringLiteral("import-backup")).startsWith(QStringLiteral("Copia previa: ")));
    // A finished import cannot be run a second time from the same page.
    EXPECT_FALSE(ui.find<QAbstractButton>(QStringLiteral("import-run"))->isEnabled());
    ui.click(QStringLiteral("import-done"));
    ASSERT_EVENTUALLY(closed());
    // The file says TOSTADA, but the article is stored as Tostada.
    EXPECT_EQ(test::countOf(db(), "SELECT count(*) FROM products WHERE name = 'Tostada'"), 1);
}

TEST_F(CatalogueImportPageTest, ANewFamilyShowsItsDestinationAndKeepsTheOneChosen) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("carta.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two new families, so that one destination can be changed while the other keeps what the page
    // proposed.
    file.write("CODIGO;DESCRI;FAMILIA;PVP;IVA\nD1;TOSTADA;DESAYUNOS;2,20;10\nD2;ZUMO;DESAYUNOS;3,00;10\n"
               "T1;BRAVAS;TAPAS;4,50;10\n");
    file.close();

    openEntry(QStringLiteral("import"));
    ASSERT_TRUE(page);
    // A fixed window size gives the geometry check below the same room on each run.
    navigator.resize(1024, 768);
    navigator.show();
    test::WindowProbe ui(navigator);
    prompts.script(QStringList{file.fileName()});
    ui.click(QStringLiteral("import-pick"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("import-run")));
    // With NORVAN_LOOK_DIR set, a picture of the family list is saved there for a person to look
    // at; the checks do not depend on it.
    if (const QByteArray look = qgetenv("NORVAN_LOOK_DIR"); !look.isEmpty())
        find<QWidget>(QStringLiteral("import-families"))
            ->grab()
            .save(QString::fromLocal8Bit(look) + QStringLiteral("/import-families.png"));

    // Each new family shows where it prints, whole inside its line, so a finger reaches it.
    auto* breakfasts = find<ChoicePicker>(QStringLiteral("import-destination-desayunos"));
    ASSERT_TRUE(breakfasts);
    const QRect line = breakfasts->parentWidget()->rect();
    EXPECT_TRUE(line.contains(breakfasts->geometry()))
        << breakfasts->geometry().x() << " of " << line.width();
    const int kitchen = breakfasts->findText(QStringLiteral("Cocina"));
    ASSERT_GE(kitchen, 0);
    // The test picks whichever of Cocina and Barra is not already shown. Choosing the proposed one
    // would pass even if the choice were ignored.
    const QString shown = breakfasts->currentText();
    const QString chosen =
        shown == QStringLiteral("Cocina") ? QStringLiteral("Barra") : QStringLiteral("Cocina");
    // The prompt is answered with the position in the list, not with the text.
    prompts.script(breakfasts->findText(chosen));
    breakfasts->click();
    // The picker is looked up by name again instead of through the earlier pointer, which would
    // not survive the page rebuilding its lines.
    ASSERT_EVENTUALLY(find<ChoicePicker>(QStringLiteral("import-destination-desayunos"))->currentText() ==
                      chosen);
    // Read after the other family was changed, and compared with the database below: the untouched
    // family must be stored with the destination the page showed.
    const QString tapas = find<ChoicePicker>(QStringLiteral("import-destination-tapas"))->currentText();

    prompts.script(true);
    ui.find<QAbstractButton>(QStringLiteral("import-run"))->click();
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("import-result")));
    // The built-in destinations' ids are their names in lower case.
    EXPECT_EQ(test::countOf(db(),
                            "SELECT count(*) FROM families WHERE name = 'Desayunos' AND destination = ?",
                            chosen.toLower()),
              1);
    EXPECT_EQ(test::countOf(db(), "SELECT count(*) FROM families WHERE name = 'Tapas' AND destination = ?",
                            tapas.toLower()),
              1);
}
