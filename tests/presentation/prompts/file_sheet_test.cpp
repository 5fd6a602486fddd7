/*
 * Covers the file prompts from request to answered path. Saving and choosing a folder go through
 * Qt's own file dialog embedded in a sheet, while opening goes through a touch chooser with rows,
 * an up button and a field for a typed path. Most tests work on real temporary folders and pass
 * the driver a function that acts on the open sheet, then compare the path that comes back. The
 * last one checks that the scripted prompts used in other tests answer the same calls.
 */
#include "presentation/prompts/file_chooser_sheet.h"
#include "presentation/prompts/file_sheet.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/prompts/terminal_keyboard.h"
#include "sheet_driver.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

namespace {

// Looks the dialog up by object name on each call, because every run opens a new one.
QFileDialog* fileDialog(SheetDriver& d) {
    return d.find<QFileDialog>(QStringLiteral("fileDialog"));
}

// Types a name in the dialog's own field and accepts, as a person would.
void acceptName(SheetDriver& d, const QString& name) {
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    QFileDialog* dialog = fileDialog(d);
    ASSERT_TRUE(dialog);
    dialog->selectFile(name);
    // Called by name through the meta-object, since accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
}

// Opening for writing is enough to create an empty file. The tests depend on names and not on
// content.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Leaves confirmLabel empty, so a test that cares about the button's text sets its own.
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
        // The dialog has to be a child inside the sheet and not a desktop window, which also rules
        // out the platform's native dialog.
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Exportar"));
        EXPECT_EQ(d.text(QStringLiteral("promptTitle")), QStringLiteral("Guardar PDF"));
        auto* field = test::WindowProbe(*dialog).find<QLineEdit>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QStringLiteral("Norvan-T-12.pdf"));
        // Typed without an extension on purpose: "informe" must come back as "informe.pdf", taken
        // from the request's single type.
        acceptName(d, QStringLiteral("informe"));
    });
    EXPECT_EQ(path, QDir(folder.path()).filePath(QStringLiteral("informe.pdf")))
        << "the type's extension added";
}

TEST(FileSheet, SavingOverAFileAsksOnceOnTheSheet) {
    QTemporaryDir folder;
    // The file must exist before the dialog opens, so that the suggested name already collides.
    touch(QDir(folder.path()).filePath(QStringLiteral("Norvan-T-12.pdf")));
    SheetDriver d;
    const auto path = d.run(d.prompts.saveFile(pdfRequest(folder.path())), [](SheetDriver& d) {
        acceptName(d, QStringLiteral("Norvan-T-12.pdf"));
        ASSERT_EQ(d.navigator.sheetCount(), 1) << "the first accept only warns";
        EXPECT_THAT(d.text(QStringLiteral("fileWarning")).toStdString(),
                    testing::HasSubstr("«Norvan-T-12.pdf» ya existe"));
        // Accepting the same name a second time is the confirmation. The path is then answered and
        // no separate question is opened.
        acceptName(d, QStringLiteral("Norvan-T-12.pdf"));
    });
    EXPECT_EQ(path, QDir(folder.path()).filePath(QStringLiteral("Norvan-T-12.pdf")));
}

TEST(FileSheet, SavingTakesThePathTheTerminalKeyboardWrote) {
    // The suggested file exists, so the list selects it; the keyboard writes without the focus.
    QTemporaryDir folder;
    // A second folder, so that the typed path lies outside the one the dialog shows and cannot be
    // confused with the selected file.
    QTemporaryDir other;
    touch(QDir(folder.path()).filePath(QStringLiteral("Norvan-T-12.pdf")));
    const QString typed = QDir(other.path()).filePath(QStringLiteral("registro"));
    SheetDriver d;
    const auto path = d.run(d.prompts.saveFile(pdfRequest(folder.path())), [&typed](SheetDriver& d) {
        QFileDialog* dialog = fileDialog(d);
        ASSERT_TRUE(dialog);
        auto* list = test::WindowProbe(*dialog).find<QAbstractItemView>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        // The dialog fills its list in the background. Writing before the row is selected would
        // miss the case tested here, where a selection competes with the typed path.
        ASSERT_EVENTUALLY(list->selectionModel()->hasSelection());
        // Writes the text into the field directly, with no key events and without giving it the
        // focus, and the dialog must still take it over the selected row.
        writeFieldValue(test::WindowProbe(*dialog).find<QLineEdit>(QStringLiteral("fileNameEdit")),
                        FieldValue{typed, int(typed.size()), 0});
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(path, typed + QStringLiteral(".pdf"));
}

TEST(FileSheet, ChoosingAFolderAnswersItsPathOrNothing) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("copias")));
    FileRequest request;
    request.title = QStringLiteral("Carpeta de copias");
    request.folder = folder.path();
    SheetDriver d;

    const auto chosen = d.run(d.prompts.chooseFolder(request), [](SheetDriver& d) {
        // The request has no confirmLabel, so the button falls back to the text for choosing a
        // folder.
        EXPECT_EQ(fileDialog(d)->labelText(QFileDialog::Accept), QStringLiteral("Elegir carpeta"));
        acceptName(d, QStringLiteral("copias"));
    });
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("copias")));

    const auto cancelled =
        d.run(d.prompts.chooseFolder(request), [](SheetDriver& d) { fileDialog(d)->reject(); });
    EXPECT_EQ(cancelled, std::nullopt);
    // The function does nothing, so the sheet ends without an accept or a reject from the dialog.
    const auto closed = d.run(d.prompts.saveFile(request), [](SheetDriver&) {});
    EXPECT_EQ(closed, std::nullopt) << "closing the sheet is a cancel";
}

// Opening goes through the touch chooser: big rows, folders first, only the asked types.
TEST(FileChooser, ListsFoldersAndTheAskedTypesGoesUpAndDownAndPicks) {
    // The tree has "copias", "A.SQLITE", "b.sqlite" and "notas.txt" at the top, and "2025" and
    // "lunes.sqlite" inside "copias". The text file is there to be filtered out, and the
    // upper-case name to test both the extension match and the sorting.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("copias/2025")));
    touch(dir.filePath(QStringLiteral("b.sqlite")));
    touch(dir.filePath(QStringLiteral("A.SQLITE")));
    touch(dir.filePath(QStringLiteral("notas.txt")));
    touch(dir.filePath(QStringLiteral("copias/lunes.sqlite")));
    FileRequest request;
    request.title = QStringLiteral("Restaurar otro archivo con PIN");
    request.folder = dir.filePath(QStringLiteral("copias"));
    request.types = {{QStringLiteral("Copia SQLite"), {QStringLiteral("sqlite")}}};
    request.confirmLabel = QStringLiteral("Revisar copia");
    SheetDriver d({1024, 768});

    // Gives the names in row order, so an index in this list is the number in "file-row-N". The
    // cast is unchecked: it needs a FileChooserSheet on top, which the first run confirms by
    // object name before using it.
    const auto names = [](SheetDriver& d) {
        QStringList shown;
        for (const FileChooserModel::Entry& entry :
             static_cast<FileChooserSheet*>(d.sheet())->model().entries())
            shown.append(entry.name);
        return shown;
    };
    const auto picked = d.run(d.prompts.openFile(request), [&](SheetDriver& d) {
        ASSERT_EQ(d.sheet()->objectName(), QStringLiteral("fileChooser"));
        EXPECT_FALSE(test::WindowProbe(*d.sheet()).find<QFileDialog>()) << "no desktop dialog";
        EXPECT_EQ(names(d), (QStringList{QStringLiteral("2025"), QStringLiteral("lunes.sqlite")}));
        EXPECT_FALSE(d.enabled(QStringLiteral("file-accept"))) << "nothing chosen yet";
        EXPECT_GE(d.find(QStringLiteral("file-row-1"))->height(), 56) << "a finger's row";

        d.tap(QStringLiteral("file-row-0")); // into 2025: empty
        EXPECT_TRUE(names(d).isEmpty());
        EXPECT_EQ(d.text(QStringLiteral("file-empty")),
                  QStringLiteral("Aquí no hay carpetas ni ficheros de este tipo."));
        // Two steps up: from "2025" to "copias", where the chooser began, and then to its parent.
        // The starting folder is no upper limit.
        d.tap(QStringLiteral("file-up"));
        d.tap(QStringLiteral("file-up"));
        EXPECT_EQ(names(d), (QStringList{QStringLiteral("copias"), QStringLiteral("A.SQLITE"),
                                         QStringLiteral("b.sqlite")}))
            << "folders first, any case of the extension, no other type";
        // Row 0 is the folder, so row 1 is "A.SQLITE" and row 2 "b.sqlite". With a single file
        // allowed, the second tap moves the choice, and the button shows no count.
        d.tap(QStringLiteral("file-row-1"));
        d.tap(QStringLiteral("file-row-2"));
        EXPECT_TRUE(d.enabled(QStringLiteral("file-accept")));
        EXPECT_EQ(d.find<QAbstractButton>(QStringLiteral("file-accept"))->text(),
                  QStringLiteral("Revisar copia"))
            << "one file at a time: the second replaced the first";
        d.tap(QStringLiteral("file-accept"));
    });
    EXPECT_EQ(picked, QStringList{dir.filePath(QStringLiteral("b.sqlite"))});

    // From here on the same request allows several files and starts in the top folder.
    request.several = true;
    request.folder = folder.path();
    const auto several = d.run(d.prompts.openFile(request), [](SheetDriver& d) {
        d.tap(QStringLiteral("file-row-1"));
        d.tap(QStringLiteral("file-row-2"));
        EXPECT_EQ(d.find<QAbstractButton>(QStringLiteral("file-accept"))->text(),
                  QStringLiteral("Revisar copia (2)"));
        // Entering "copias" must keep the two files already chosen. The rows are renumbered there:
        // 0 is "2025" and 1 is "lunes.sqlite".
        d.tap(QStringLiteral("file-row-0"));
        d.tap(QStringLiteral("file-row-1")); // lunes.sqlite, from another folder
        d.tap(QStringLiteral("file-accept"));
    });
    ASSERT_TRUE(several);
    // Compared without regard to order, so the test does not fix the order in which chosen files
    // are returned.
    EXPECT_THAT(*several, testing::UnorderedElementsAre(dir.filePath(QStringLiteral("A.SQLITE")),
                                                        dir.filePath(QStringLiteral("b.sqlite")),
                                                        dir.filePath(QStringLiteral("copias/lunes.sqlite"))));

    const auto cancelled = d.run(d.prompts.openFile(request), [](SheetDriver& d) {
        // A file is chosen before cancelling, to show that the choice is dropped and not answered.
        d.tap(QStringLiteral("file-row-1"));
        d.tap(QStringLiteral("file-cancel"));
    });
    EXPECT_EQ(cancelled, std::nullopt);
}

// A path typed whole reaches a folder no place leads to, or picks a file; the next chooser without
// a folder of its own starts where the last file was.
TEST(FileChooser, ATypedPathOpensAndTheNextChooserStartsWhereTheLastFileWas) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("usb/carta")));
    touch(dir.filePath(QStringLiteral("usb/carta/carta.csv")));
    // Leaves the folder unset. The second half of the test depends on that, as a folder in the
    // request would decide where the chooser starts.
    FileRequest request;
    request.title = QStringLiteral("Importar CSV");
    request.types = {{QStringLiteral("CSV"), {QStringLiteral("csv")}}};
    SheetDriver d({1024, 768});
    // Replaces the whole text of the path field and taps its button, so each call stands for one
    // complete attempt.
    const auto typed = [](SheetDriver& d, const QString& path) {
        auto* field = d.find<QLineEdit>(QStringLiteral("file-path"));
        ASSERT_TRUE(field);
        field->setText(path);
        d.tap(QStringLiteral("file-path-go"));
    };
    const auto picked = d.run(d.prompts.openFile(request), [&](SheetDriver& d) {
        typed(d, dir.filePath(QStringLiteral("no-existe")));
        EXPECT_TRUE(d.find(QStringLiteral("file-path-error"))->isVisible());
        // A path that works must also clear the error left by the one before.
        typed(d, dir.filePath(QStringLiteral("usb")));
        EXPECT_FALSE(d.find(QStringLiteral("file-path-error"))->isVisible());
        EXPECT_EQ(static_cast<FileChooserSheet*>(d.sheet())->model().folder(),
                  dir.filePath(QStringLiteral("usb")));
        // The full path of a file selects it, so accept is enabled without any row being tapped.
        typed(d, dir.filePath(QStringLiteral("usb/carta/carta.csv")));
        EXPECT_TRUE(d.enabled(QStringLiteral("file-accept")));
        d.tap(QStringLiteral("file-accept"));
    });
    EXPECT_EQ(picked, QStringList{dir.filePath(QStringLiteral("usb/carta/carta.csv"))});

    // Same request, new sheet: the starting folder now comes from the file picked in the run
    // before, so it has to be remembered outside the sheet.
    const auto again = d.run(d.prompts.openFile(request), [&](SheetDriver& d) {
        EXPECT_EQ(static_cast<FileChooserSheet*>(d.sheet())->model().folder(),
                  dir.filePath(QStringLiteral("usb/carta")));
        d.tap(QStringLiteral("file-cancel"));
    });
    EXPECT_EQ(again, std::nullopt);
}

TEST(ScriptedPrompts, FilePromptsAnswerTheScriptedPathsAndKeepTheRequests) {
    ScriptedPrompts prompts;
    // Answers are used up in the order they were scripted, one per call. An empty QVariant stands
    // for a cancel, a string for a single path and a string list for several files.
    prompts.script(QStringLiteral("/tmp/x.pdf"));
    prompts.script(QVariant());
    prompts.script(QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")});
    EXPECT_EQ(test::awaitTask(prompts.saveFile(pdfRequest({}))), QStringLiteral("/tmp/x.pdf"));
    EXPECT_EQ(test::awaitTask(prompts.chooseFolder({})), std::nullopt);
    EXPECT_EQ(test::awaitTask(prompts.openFile({})),
              (QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    // All three calls keep their FileRequest in files(), and asked() records them in the same
    // order, so index 1 is the folder prompt.
    ASSERT_EQ(prompts.files().size(), 3);
    EXPECT_EQ(prompts.files().first().suggestedName, QStringLiteral("Norvan-T-12.pdf"));
    EXPECT_EQ(prompts.asked().at(1).kind, QStringLiteral("chooseFolder"));
}
