#include "presentation/prompts/file_sheet.h"
#include "presentation/prompts/scripted_prompts.h"
#include "sheet_driver.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

namespace {

QFileDialog* fileDialog(SheetDriver& d) {
    return d.find<QFileDialog>(QStringLiteral("fileDialog"));
}

// Types a name in the dialog's own field and accepts, as a person would.
void acceptName(SheetDriver& d, const QString& name) {
    QFileDialog* dialog = fileDialog(d);
    ASSERT_TRUE(dialog);
    dialog->selectFile(name);
    QMetaObject::invokeMethod(dialog, "accept");
}

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

FileRequest pdfRequest(const QString& folder) {
    FileRequest request;
    request.title = QStringLiteral("Guardar PDF");
    request.suggestedName = QStringLiteral("Norvan-T-12.pdf");
    request.folder = folder;
    request.types = {{QStringLiteral("PDF"), {QStringLiteral("pdf")}}};
    return request;
}

} // namespace

TEST(FileSheet, SavingOffersTheSuggestedNameTheTypeAndTheConfirmLabel) {
    QTemporaryDir folder;
    SheetDriver d;
    FileRequest request = pdfRequest(folder.path());
    request.confirmLabel = QStringLiteral("Exportar");
    const auto path = d.run(d.prompts.saveFile(request), [](SheetDriver& d) {
        QFileDialog* dialog = fileDialog(d);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Exportar"));
        EXPECT_EQ(d.text(QStringLiteral("promptTitle")), QStringLiteral("Guardar PDF"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QStringLiteral("Norvan-T-12.pdf"));
        acceptName(d, QStringLiteral("informe"));
    });
    EXPECT_EQ(path, QDir(folder.path()).filePath(QStringLiteral("informe.pdf")))
        << "the type's extension added";
}

TEST(FileSheet, SavingOverAFileAsksOnceOnTheSheet) {
    QTemporaryDir folder;
    touch(QDir(folder.path()).filePath(QStringLiteral("Norvan-T-12.pdf")));
    SheetDriver d;
    const auto path = d.run(d.prompts.saveFile(pdfRequest(folder.path())), [](SheetDriver& d) {
        acceptName(d, QStringLiteral("Norvan-T-12.pdf"));
        ASSERT_EQ(d.navigator.sheetCount(), 1) << "the first accept only warns";
        EXPECT_THAT(d.text(QStringLiteral("fileWarning")).toStdString(),
                    testing::HasSubstr("«Norvan-T-12.pdf» ya existe"));
        acceptName(d, QStringLiteral("Norvan-T-12.pdf"));
    });
    EXPECT_EQ(path, QDir(folder.path()).filePath(QStringLiteral("Norvan-T-12.pdf")));
}

TEST(FileSheet, OpeningAndChoosingAFolderAnswerPathsOrNothing) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    touch(dir.filePath(QStringLiteral("a.sqlite")));
    touch(dir.filePath(QStringLiteral("b.sqlite")));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("copias")));
    FileRequest request;
    request.title = QStringLiteral("Restaurar copia");
    request.folder = folder.path();
    request.types = {{QStringLiteral("Copia SQLite"), {QStringLiteral("sqlite")}}};
    request.several = true;
    SheetDriver d;

    const auto several = d.run(d.prompts.openFile(request), [](SheetDriver& d) {
        QFileDialog* dialog = fileDialog(d);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        acceptName(d, QStringLiteral("\"a.sqlite\" \"b.sqlite\""));
    });
    ASSERT_TRUE(several);
    EXPECT_THAT(*several, testing::UnorderedElementsAre(dir.filePath(QStringLiteral("a.sqlite")),
                                                        dir.filePath(QStringLiteral("b.sqlite"))));

    const auto chosen = d.run(d.prompts.chooseFolder(request), [](SheetDriver& d) {
        EXPECT_EQ(fileDialog(d)->labelText(QFileDialog::Accept), QStringLiteral("Elegir carpeta"));
        acceptName(d, QStringLiteral("copias"));
    });
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("copias")));

    const auto cancelled =
        d.run(d.prompts.openFile(request), [](SheetDriver& d) { fileDialog(d)->reject(); });
    EXPECT_EQ(cancelled, std::nullopt);
    const auto closed = d.run(d.prompts.saveFile(request), [](SheetDriver&) {});
    EXPECT_EQ(closed, std::nullopt) << "closing the sheet is a cancel";
}

TEST(ScriptedPrompts, FilePromptsAnswerTheScriptedPathsAndKeepTheRequests) {
    ScriptedPrompts prompts;
    prompts.script(QStringLiteral("/tmp/x.pdf"));
    prompts.script(QVariant());
    prompts.script(QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")});
    EXPECT_EQ(test::awaitTask(prompts.saveFile(pdfRequest({}))), QStringLiteral("/tmp/x.pdf"));
    EXPECT_EQ(test::awaitTask(prompts.chooseFolder({})), std::nullopt);
    EXPECT_EQ(test::awaitTask(prompts.openFile({})),
              (QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    ASSERT_EQ(prompts.files().size(), 3);
    EXPECT_EQ(prompts.files().first().suggestedName, QStringLiteral("Norvan-T-12.pdf"));
    EXPECT_EQ(prompts.asked().at(1).kind, QStringLiteral("chooseFolder"));
}
