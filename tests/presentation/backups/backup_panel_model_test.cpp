/*
 * Checks the settings, listings and restore path of the backup panel model against the fixture's
 * store, with scripted answers in place of dialogs. The fixture tests build their model through
 * panel(), which loads it before returning, so settings and files have to be in place by then.
 * Restores and copies on demand are passed in as coroutines, which lets a test count or record
 * calls instead of replacing a database. Answers are queued with prompts.script() before the
 * action that asks, in the order its dialogs come up. Outcomes are read from the model's message,
 * the store's settings and the requests the prompts recorded.
 */
#include "data/backups/verified_backups.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "presentation/backups/backup_panel_model.h"
#include "presentation/main/signed_in_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace norvan;

namespace {

// Adds only a way to build the model. The store, the prompts, the temporary folder and the
// employees come from the base, and the tests act with the owner's rights until signInAs() changes
// them.
class BackupPanelModelTest : public test::SignedInState {
protected:
    // Both callbacks default to empty, for tests that never get as far as a restore or a copy.
    std::unique_ptr<BackupPanelModel> panel(BackupPanelModel::Restorer restore = {},
                                            BackupPanelModel::CopyNow copy = {}) {
        auto model = std::make_unique<BackupPanelModel>(*store, prompts, std::move(restore), std::move(copy));
        model->load();
        return model;
    }
};

} // namespace

TEST(BackupPanelTextTest, SizesAndPreUpdateLabels) {
    // Sizes round up to a whole KB, so 1 byte shows 1 KB and 1025 bytes show 2 KB. Megabytes get
    // one decimal after a comma: 2621440 / 1048576 is exactly 2.5, and 3355443 / 1048576 falls
    // just under 3.2.
    const QList<std::pair<qint64, const char*>> sizes{
        {1, "1 KB"}, {500, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {3355443, "3,2 MB"}, {2621440, "2,5 MB"}};
    for (const auto& [bytes, shown] : sizes)
        EXPECT_EQ(BackupPanelModel::sizeText(bytes), QString::fromLatin1(shown)) << bytes;
    // The number between the version and the date is joined to the version with a plus sign:
    // 0.22.3-101 reads 0.22.3+101.
    EXPECT_EQ(BackupPanelModel::preUpdateLabel(
                  QStringLiteral("norvan-actualizacion-0.22.3-101-2026-12-01-0930.sqlite")),
              QStringLiteral("Antes de la 0.22.3+101"));
    // Here the date follows the version directly, and its year must not be taken for that extra
    // number.
    EXPECT_EQ(BackupPanelModel::preUpdateLabel(
                  QStringLiteral("norvan-actualizacion-0.22.3-2026-12-01-0930.sqlite")),
              QStringLiteral("Antes de la 0.22.3"));
    // A name outside the pattern still gets a label, only without a version.
    EXPECT_EQ(BackupPanelModel::preUpdateLabel(QStringLiteral("copia.sqlite")),
              QStringLiteral("Antes de actualizar"));
}

TEST_F(BackupPanelModelTest, RetentionChipsAndCopiesOnDemand) {
    // 60 is stored directly because it is not one of the choices on offer. The model has to report
    // the value in force and not move it to the nearest choice.
    store->setSetting(QStringLiteral("backupRetention"), QStringLiteral("60"));
    auto model = panel(
        {}, []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/copias/a.sqlite"); });
    EXPECT_EQ(model->retention(), 60);
    EXPECT_FALSE(BackupPanelModel::retentionChoices().contains(model->retention()));
    test::awaitTask(model->setRetention(30));
    EXPECT_EQ(model->retention(), 30);
    test::awaitTask(model->copyNow());
    EXPECT_EQ(model->message(), QStringLiteral("Copia comprobada guardada: /copias/a.sqlite"));

    // A copier that returns nullopt has made no copy, so the message gives a reason instead of a
    // path.
    auto none = panel({}, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    test::awaitTask(none->copyNow());
    EXPECT_EQ(none->message(), QStringLiteral("No disponible en memoria"));

    // Only the owner at full rights.
    signInAs(managerId);
    // The model was built while the owner was signed in. The refusal shows that rights are checked
    // when the action runs, not when the panel opens.
    test::awaitTask(none->setRetention(7));
    EXPECT_EQ(none->message(), QStringLiteral("Esta acción necesita un encargado o el propietario."));
}

// The working records' days step through their stops from whatever is stored, within 2 to 365, and
// only the owner changes them.
TEST_F(BackupPanelModelTest, WorkingRecordDaysStepThroughTheirStops) {
    auto model = panel();
    // This test has stored nothing yet, so 14 is what the model shows without a choice by the
    // owner.
    EXPECT_EQ(model->workingDays(), 14);
    // nullopt marks an end of the range, where no further step is offered. A value between two
    // stops goes to its neighbours, so 20 leads to 14 or 30, and 1, which lies below the range,
    // can only go up to 2.
    const struct {
        int days;
        std::optional<int> less;
        std::optional<int> more;
    } steps[] = {
        {14, 7, 30}, {2, std::nullopt, 3}, {365, 180, std::nullopt}, {20, 14, 30}, {1, std::nullopt, 2}};
    for (const auto& step : steps) {
        EXPECT_EQ(BackupPanelModel::nextWorkingDays(step.days, false), step.less) << step.days;
        EXPECT_EQ(BackupPanelModel::nextWorkingDays(step.days, true), step.more) << step.days;
    }

    test::awaitTask(model->setWorkingDays(30));
    EXPECT_EQ(model->workingDays(), 30);
    EXPECT_EQ(store->setting(QStringLiteral("workingRecordDays")), QStringLiteral("30"));
    // A value out of range is refused whole and not clamped: 400 leaves the stored 30 alone
    // instead of turning it into 365.
    test::awaitTask(model->setWorkingDays(400));
    EXPECT_EQ(model->message(), QStringLiteral("Elige entre 2 y 365 días."));
    EXPECT_EQ(store->setting(QStringLiteral("workingRecordDays")), QStringLiteral("30"));

    signInAs(managerId);
    test::awaitTask(model->setWorkingDays(7));
    EXPECT_EQ(model->message(), QStringLiteral("Esta acción necesita un encargado o el propietario."));
    // The message alone would not prove the refusal, so the store is read as well: still 30, not
    // 7.
    EXPECT_EQ(store->setting(QStringLiteral("workingRecordDays")), QStringLiteral("30"));
}

TEST_F(BackupPanelModelTest, TwentyFiveCopiesListTenAndABadCopyIsRefusedBeforeThePin) {
    QTemporaryDir folder;
    store->setSetting(QStringLiteral("backupFolder"), folder.path());
    for (int day = 1; day <= 25; ++day) {
        // Padding the day to two digits gives real dates from 2026-11-01 to 2026-11-25, whose text
        // order is also their date order.
        QFile file(folder.filePath(
            QStringLiteral("norvan-auto-2026-11-%1-a1.sqlite").arg(day, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte is enough for the file to be listed, but it makes no SQLite database, so the
        // restore below has to fail its check.
        file.write("x");
    }
    int restores = 0;
    auto model = panel([&restores](QString, QString) -> QCoro::Task<void> {
        ++restores;
        co_return;
    });
    // The full list keeps all 25 files while the rows for display stop at ten.
    EXPECT_EQ(model->automaticCopies().size(), 25);
    EXPECT_EQ(model->automaticRows().size(), 10);
    EXPECT_EQ(model->automaticRows().first().size, QStringLiteral("1 KB"));
    test::awaitTask(model->restore(model->automaticCopies().first()));
    EXPECT_FALSE(model->message().isEmpty());
    // No question asked means the copy was turned down before the PIN, and the zero below means
    // the restorer was not reached either.
    EXPECT_FALSE(prompts.asked().size());
    EXPECT_EQ(restores, 0);
}

TEST_F(BackupPanelModelTest, TheChosenFolderAndTheChosenFileGoThroughTheFilePrompts) {
    // A last day is stored beforehand so that the test can tell a cancelled choice, which keeps
    // it, from a real one, which clears it.
    store->setSetting(QStringLiteral("backupLastDay"), QStringLiteral("2026-12-15"));
    auto model = panel();
    prompts.script(QVariant()); // the folder chooser cancelled: nothing stored
    test::awaitTask(model->chooseFolder());
    EXPECT_EQ(store->setting(QStringLiteral("backupLastDay")), QStringLiteral("2026-12-15"));
    QTemporaryDir folder;
    prompts.script(folder.path());
    test::awaitTask(model->chooseFolder());
    EXPECT_EQ(prompts.files().last().title, QStringLiteral("Guardar copias aquí"));
    EXPECT_EQ(model->folderText(), folder.path());
    // The next check copies into the new folder the same day.
    EXPECT_EQ(store->setting(QStringLiteral("backupLastDay")), QString());

    // A chosen file that is not a database stops before the restore dialog and the PIN.
    const QString notACopy = folder.filePath(QStringLiteral("notas.sqlite"));
    QFile file(notACopy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no es una base");
    // Closed before the model looks at it, so the text has left the buffer and is on disk when the
    // check reads the file.
    file.close();
    // Earlier prompts stay recorded, so the new ones are counted from here.
    const qsizetype askedBefore = prompts.asked().size();
    prompts.script(QStringList{notACopy});
    test::awaitTask(model->restoreFile());
    const FileRequest& asked = prompts.files().last();
    ASSERT_EQ(asked.types.size(), 1);
    EXPECT_EQ(asked.types.first().label, QStringLiteral("Copia SQLite"));
    EXPECT_EQ(asked.types.first().extensions, QStringList{QStringLiteral("sqlite")});
    EXPECT_FALSE(model->message().isEmpty());
    // The one new question is the file chooser itself. A second would mean that the restore dialog
    // or the PIN had come up.
    EXPECT_EQ(prompts.asked().size(), askedBefore + 1);
}

TEST_F(BackupPanelModelTest, ACopyWithoutItsDigestSaysSoAndARestoreReadsNothingFromTheClosedStore) {
    const QString copy = temp.filePath(QStringLiteral("copia de Olga.sqlite"));
    // A genuine copy is needed because a restore checks the file before it asks anything. Making
    // it also writes the digest at digestPath(copy), which the second half of the test removes.
    test::awaitTask(VerifiedBackups(*store).ownerCopy(copy));
    QStringList restored;
    auto model = panel([&](QString path, QString pin) -> QCoro::Task<void> {
        restored << path + QLatin1Char(' ') + pin;
        // As the real restore does: the store closes and the program restarts.
        store->close();
        co_return;
    });

    // The card is declined, so this attempt ends there. The digest is still in place and the card
    // has nothing to warn of.
    prompts.script(false);
    test::awaitTask(model->restore(copy));
    ASSERT_EQ(prompts.restoreRequests().size(), 1);
    EXPECT_FALSE(prompts.restoreRequests().last().withoutDigest);

    // Taken to a stick without its digest, nothing can tell a changed row: the card says so.
    ASSERT_TRUE(QFile::remove(digestPath(copy)));
    // Two answers, in the order they are asked for: yes to the card, then the PIN.
    prompts.script(true);
    prompts.script(QStringLiteral("135790"));
    // The store is already closed when restore() resumes after the restorer, so the model has to
    // finish without it. An exception from a late read would fail here.
    EXPECT_NO_THROW(test::awaitTask(model->restore(copy)));
    ASSERT_EQ(prompts.restoreRequests().size(), 2);
    EXPECT_TRUE(prompts.restoreRequests().last().withoutDigest);
    // One entry for two attempts: the declined one never reached the restorer.
    EXPECT_EQ(restored, QStringList{copy + QStringLiteral(" 135790")});
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("PIN de la Administración actual"));
    EXPECT_EQ(model->message(), QString());
    EXPECT_FALSE(model->busy());
}

TEST_F(BackupPanelModelTest, AWrongPinIsRefusedInItsDialogAndTheTrainingCardWarnsOfRealCopies) {
    const QString copy = temp.filePath(QStringLiteral("copia.sqlite"));
    test::awaitTask(VerifiedBackups(*store).ownerCopy(copy));
    QStringList restored;
    auto model = panel([&](QString path, QString pin) -> QCoro::Task<void> {
        restored << path + QLatin1Char(' ') + pin;
        co_return;
    });
    // One yes covers both PIN attempts. After 111111 is refused the dialog stays and takes the
    // next answer, so the card is not shown a second time.
    prompts.script(true);
    prompts.script(QStringLiteral("111111"));
    prompts.script(QStringLiteral("135790"));
    test::awaitTask(model->restore(copy));
    EXPECT_EQ(prompts.pinRefusals(), QStringList{QStringLiteral("PIN incorrecto.")}) << "shown in the dialog";
    EXPECT_EQ(restored, QStringList{copy + QStringLiteral(" 135790")});
    // The refusal belongs to the dialog, so the panel behind it keeps an empty message.
    EXPECT_EQ(model->message(), QString());
    EXPECT_FALSE(prompts.restoreRequests().last().training);

    // The model is the same one as before, so the mode must be read at each restore and not kept
    // from load().
    store->setTrainingMode(true);
    // Declining is enough, since the training flag is part of the request already recorded.
    prompts.script(false);
    test::awaitTask(model->restore(copy));
    EXPECT_TRUE(prompts.restoreRequests().last().training);
}

TEST_F(BackupPanelModelTest, PreImportCopiesAreListedBesideTheAutomaticOnes) {
    QTemporaryDir folder;
    store->setSetting(QStringLiteral("backupFolder"), folder.path());
    const QDir dir(folder.path());
    // One name for each outcome: the first, with its timestamp and suffix, is listed as a
    // pre-import copy, the second has no timestamp and is left out, and the third belongs to the
    // automatic list.
    for (const char* name : {"norvan-antes-importar-20261215103000-1a2b3c4d.sqlite",
                             "norvan-antes-importar-otra.sqlite", "norvan-auto-2026-12-15-x.sqlite"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        // Opening for writing creates the file, and an empty one will do because it is only listed
        // here, not restored.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto model = panel();
    EXPECT_EQ(
        model->importCopies(),
        QStringList{dir.filePath(QStringLiteral("norvan-antes-importar-20261215103000-1a2b3c4d.sqlite"))});
    ASSERT_EQ(model->importRows().size(), 1);
    EXPECT_TRUE(model->importRows().first().label.startsWith(QStringLiteral("Antes de importar · ")));
    EXPECT_EQ(model->automaticCopies().size(), 1)
        << "the automatic listing and its retention stay as they were";
}
