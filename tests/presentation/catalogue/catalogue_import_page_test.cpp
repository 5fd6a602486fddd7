#include "presentation/catalogue/import_page_model.h"

#include "../configuration/opened_entry_page.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

using namespace norvan;

namespace {

using CatalogueImportPageTest = test::OpenedEntryPage;

} // namespace

TEST_F(CatalogueImportPageTest, TheHubEntryImportsACatalogueAndUnappliedFilesHoldTheClose) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("carta.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("CODIGO;DESCRI;FAMILIA;PVP;IVA\nT1;TOSTADA;DESAYUNOS;2,20;10\nT2;ZUMO;DESAYUNOS;3,00;10\n");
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
    EXPECT_EQ(ui.find<QAbstractButton>(QStringLiteral("import-pick"))->text(),
              QStringLiteral("Añadir ficheros…"));
    EXPECT_EQ(ui.find<QAbstractButton>(QStringLiteral("import-run"))->text(),
              QStringLiteral("Importar 2 artículos"));
    EXPECT_TRUE(ui.shown(QStringLiteral("import-preview-table")));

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
    EXPECT_EQ(ui.text(QStringLiteral("import-summary")),
              QStringLiteral("1 familia nueva · 2 artículos nuevos"));
    EXPECT_TRUE(ui.text(QStringLiteral("import-backup")).startsWith(QStringLiteral("Copia previa: ")));
    EXPECT_FALSE(ui.find<QAbstractButton>(QStringLiteral("import-run"))->isEnabled());
    ui.click(QStringLiteral("import-done"));
    ASSERT_EVENTUALLY(closed());
    EXPECT_EQ(test::countOf(db(), "SELECT count(*) FROM products WHERE name = 'Tostada'"), 1);
}
