/*
 * Runs the catalogue's CSV import and export against a signed-in app state, with the file dialogs
 * answered by scripted prompts and the preview sheet by an opener set in the fixture. That opener
 * records whether the accept button was enabled and answers with the same value, so a preview that
 * cannot be accepted counts as refused. What the user would be told is gathered from the snack bar
 * or the state's feedback and compared as one string. Files live in temporary folders that go with
 * the test.
 */
#include "data/catalogue/catalogue_operations.h"
#include "presentation/catalogue/catalogue_csv_file.h"
#include "presentation/catalogue/catalogue_screens_entries.h"
#include "presentation/main/signed_in_state.h"
#include "services/import/catalogue_csv.h"
#include "support/window_probe.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

using namespace norvan;

namespace {

class CatalogueCsvStateTest : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        state->wiring().sheetOpener = [this](Sheet* sheet) -> QCoro::Task<QVariant> {
            auto* accept = test::WindowProbe(*sheet).find<QPushButton>(QStringLiteral("csv-preview-accept"));
            // Read before the sheet goes: the button goes with it.
            const bool enabled = accept && accept->isEnabled();
            // One entry is added for each sheet opened, so the list's size also tells how many
            // previews were shown.
            importEnabled.append(enabled);
            delete sheet;
            co_return QVariant(enabled);
        };
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // The local QFile closes as it goes out of scope, so the bytes are on disk before the
        // caller opens the path.
        return path;
    }
    // The failure in the snack bar, or the success in the app bar; empty when nothing was said.
    QString importing(const QString& path) {
        // The import prompt is answered with a list of paths, while the export prompt takes a
        // single string.
        prompts.script(QStringList{path});
        return told([this] { test::awaitTask(importCatalogue(*state)); });
    }
    QString told(const std::function<void()>& run) {
        // Cleared first so that a message from an earlier run in the same test is not taken for
        // this one's.
        snacks.clear();
        QString success;
        const QMetaObject::Connection heard =
            QObject::connect(state.get(), &PosAppState::changed, [this, &success] {
                if (state->feedback().text)
                    success = *state->feedback().text;
            });
        run();
        // The slot writes to a local variable by reference, so the connection must end before this
        // method returns.
        QObject::disconnect(heard);
        return snacks.isEmpty() ? success : snacks.join(QLatin1Char('\n'));
    }

    QTemporaryDir folder;
    QList<bool> importEnabled;
};

} // namespace

TEST_F(CatalogueCsvStateTest, ImportShowsThePreviewAndImportsOnlyWhenEveryRowReads) {
    // A file with the header and no rows is a valid import: it is accepted and reported as a
    // success, and no product appears.
    const QByteArray header = CatalogueCsv::encode({CatalogueCsv::header}).toUtf8();
    EXPECT_EQ(importing(file(QStringLiteral("cabecera.csv"), header)),
              QStringLiteral("Carta importada sin duplicados."));
    EXPECT_EQ(importEnabled, QList<bool>{true});
    EXPECT_TRUE(CatalogueOperations(*store).products().isEmpty());

    // The bad row keeps the header's number of columns, so it is its values that fail to read. The
    // preview still opens, with its button disabled, and nothing is said.
    QStringList broken = CatalogueCsv::header;
    for (QString& field : broken)
        field = QStringLiteral("x");
    const QString mixed = CatalogueCsv::encode({CatalogueCsv::header, broken});
    EXPECT_EQ(importing(file(QStringLiteral("error.csv"), mixed.toUtf8())), QString());
    EXPECT_EQ(importEnabled.last(), false);

    QByteArray latin1 = header;
    // In Latin-1 the byte F1 is ñ, but followed by a plain letter it is not valid UTF-8. The
    // literal is split because the hex escape would otherwise take the next "a" as one more digit.
    latin1.append("\r\n\"Ca\xf1"
                  "a\"");
    QTemporaryDir large;
    QFile sparse(large.filePath(QStringLiteral("grande.csv")));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Setting the length gives a 31 MiB file without writing its contents.
    ASSERT_TRUE(sparse.resize(31 * 1024 * 1024));
    sparse.close();
    for (const QString& path : {file(QStringLiteral("latin1.csv"), latin1), sparse.fileName(),
                                folder.filePath(QStringLiteral("no-existe.csv"))})
        EXPECT_EQ(importing(path), QStringLiteral("No se pudo leer el fichero.")) << path.toStdString();
    EXPECT_EQ(importEnabled.size(), 2); // no preview for any of them
    EXPECT_EQ(CatalogueCsvFile::read(sparse.fileName()), std::nullopt);

    prompts.script(QVariant()); // the file dialog cancelled
    EXPECT_EQ(told([this] { test::awaitTask(importCatalogue(*state)); }), QString());
}

TEST_F(CatalogueCsvStateTest, ExportReplacesTheFileWholeOrNotAtAll) {
    const QString path = file(QStringLiteral("Norvan-carta.csv"), QByteArray("viejo"));
    prompts.script(path);
    EXPECT_EQ(told([this] { test::awaitTask(exportCatalogue(*state)); }),
              QStringLiteral("Carta exportada en ") + QDir::toNativeSeparators(path) + u'.');
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Norvan-carta.csv"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(CatalogueCsv::decode(QString::fromUtf8(written.readAll())).first(), CatalogueCsv::header);

    // A write cut off after a few bytes leaves the old file as it was.
    const QString old = file(QStringLiteral("anterior.csv"), QByteArray("anterior"));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going past the size limit raises SIGXFSZ, which would end the process. It is ignored before
    // the limit is lowered, so the write fails with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit changes, so it can be raised again afterwards. At 16 bytes the
    // 4096-character text cannot be written whole.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(CatalogueCsvFile::write(old, QString(4096, QLatin1Char('x'))), std::runtime_error);
    // The limit holds for the whole process, so it is put back before anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("anterior"));
}
