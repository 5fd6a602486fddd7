/*
 * Runs the business settings dialogs and row lists against a fixture store, with scripted answers
 * in place of a user. A test plants settings or queues answers on prompts, awaits the dialog's
 * task to its end, then checks the rows built from state, the stored setting, the recorded
 * requests or the snack messages. Answers must be queued before the task starts and in the order
 * in which the dialog asks. Several tests also switch the signed-in employee, because the rows
 * depend on the session as well as on the data.
 */
#include "presentation/configuration/business_settings.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/configuration/configuration_sheets.h"
#include "presentation/main/signed_in_state.h"
#include "support/store_fixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace norvan;

namespace {

class BusinessSettingsTest : public test::SignedInState {
protected:
    QString rowText(const QString& kind, const QString& id) {
        for (const SettingsRow& row : businessSettingsRows(*state, kind)) {
            if (row.id == id)
                return row.title + QLatin1Char('\n') + row.text;
        }
        return QStringLiteral("<none>");
    }
    // Entries of any kind other than Kind::row are left out, and repeated ids are kept, so the
    // size of the list is the number of real rows.
    QStringList rowIds(const QString& kind) {
        QStringList ids;
        for (const SettingsRow& row : businessSettingsRows(*state, kind)) {
            if (row.kind == SettingsRow::Kind::row)
                ids << row.id;
        }
        return ids;
    }
    // Writes straight to the database instead of through a dialog, which lets a test plant values
    // no dialog offers, such as "pronto". The reload makes state read the new value.
    void storeSetting(const QString& key, const QString& value) {
        test::setOption(db(), key, value);
        reload();
    }
};

} // namespace

TEST_F(BusinessSettingsTest, NumbersReadWithTheirDefaultsAndChoicesStoreWholeHours) {
    // The value is in minutes after midnight: 90 reads as 01:30, although the choices offered are
    // whole hours.
    storeSetting(QStringLiteral("businessCutoff"), QStringLiteral("90"));
    EXPECT_TRUE(rowText(QStringLiteral("cutoff"), QStringLiteral("settings-cutoff"))
                    .endsWith(QStringLiteral("Corte actual 01:30 · no hace el cierre Z")));
    // Scripted choices are button indexes from zero. Index 1 is the button "01:00", so 60 minutes
    // replace the 90.
    prompts.script(1);
    test::awaitTask(business_settings::chooseCutoff(state.get()));
    EXPECT_EQ(prompts.asked().last().buttons.value(1), QStringLiteral("01:00"));
    EXPECT_EQ(state->data().businessCutoff, 60);

    // Zero is a real value that switches the feature off, so it must not be mistaken for a missing
    // number.
    storeSetting(QStringLiteral("neglectedMinutes"), QStringLiteral("0"));
    storeSetting(QStringLiteral("autoLockSeconds"), QStringLiteral("0"));
    EXPECT_TRUE(rowText(QStringLiteral("service"), QStringLiteral("settings-neglected"))
                    .endsWith(QStringLiteral("\nDesactivado")));
    EXPECT_TRUE(rowText(QStringLiteral("lock"), QStringLiteral("settings-lock"))
                    .endsWith(QStringLiteral("\nDesactivado")));
    // Text that is not a number falls back to the defaults, 20 minutes and 60 seconds. Reading it
    // as 0 would silently turn both features off.
    storeSetting(QStringLiteral("neglectedMinutes"), QStringLiteral("pronto"));
    storeSetting(QStringLiteral("autoLockSeconds"), QStringLiteral("x"));
    EXPECT_TRUE(rowText(QStringLiteral("service"), QStringLiteral("settings-neglected"))
                    .endsWith(QStringLiteral("Tras 20 minutos desde la última comanda")));
    EXPECT_TRUE(rowText(QStringLiteral("lock"), QStringLiteral("settings-lock"))
                    .endsWith(QStringLiteral("Tras 60 segundos sin uso")));
    // Button 0 is "Desactivado", and choosing it replaces the unreadable "pronto" with "0".
    prompts.script(0);
    test::awaitTask(business_settings::chooseNeglectedMinutes(state.get()));
    EXPECT_EQ(prompts.asked().last().buttons.first(), QStringLiteral("Desactivado"));
    EXPECT_EQ(store->setting(QStringLiteral("neglectedMinutes")), QStringLiteral("0"));
}

TEST_F(BusinessSettingsTest, PaymentMethodsKeepTheirOrderAndUnknownKeys) {
    // "vale" is not among the default methods, yet it has to reach the dialog in its place between
    // the other two and come back out when "bizum" is added at the end.
    storeSetting(QStringLiteral("paymentMethods"), QStringLiteral("card,vale,cash"));
    prompts.script(QStringList{QStringLiteral("card"), QStringLiteral("vale"), QStringLiteral("cash"),
                               QStringLiteral("bizum")});
    test::awaitTask(business_settings::choosePaymentMethods(state.get()));
    EXPECT_EQ(prompts.paymentMethodRequests().last().methods,
              (QStringList{QStringLiteral("card"), QStringLiteral("vale"), QStringLiteral("cash")}));
    EXPECT_EQ(store->setting(QStringLiteral("paymentMethods")), QStringLiteral("card,vale,cash,bizum"));

    // With no stored text the choice starts from the three default methods, in this order.
    PaymentMethodsChoice choice = PaymentMethodsChoice::fromSetting(QString());
    EXPECT_EQ(choice.methods(),
              (QStringList{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")}));
    // The second "card" is dropped and the first keeps its place, which leaves card, cash, vale.
    // Switching on "bizum" then appends it instead of moving it to its default position.
    choice = PaymentMethodsChoice::fromSetting(QStringLiteral("card,cash,card,vale"));
    choice.toggle(QStringLiteral("bizum"), true);
    EXPECT_EQ(choice.methods().join(QLatin1Char(',')), QStringLiteral("card,cash,vale,bizum"));
    for (const QString& key : {QStringLiteral("card"), QStringLiteral("cash"), QStringLiteral("bizum")})
        choice.toggle(key, false);
    EXPECT_FALSE(choice.canSave()); // "vale" alone is not a method anyone can pick
}

TEST_F(BusinessSettingsTest, TheModeDialogOffersTheOtherModeAndShowsTheRefusal) {
    EXPECT_TRUE(
        rowText(QStringLiteral("documents"), QStringLiteral("settings-document-mode"))
            .startsWith(QStringLiteral("Modo de los documentos: Control local\nLeyenda actual: FISCAL NO "
                                       "CONECTADO · CONTROL INTERNO.")));
    // The first answer accepts the switch and the second is the reason. Both are asked before the
    // refusal arrives, which is shown as a snack and leaves the operating mode unchanged.
    prompts.script(true);
    prompts.script(QStringLiteral("  Abrimos  "));
    test::awaitTask(business_settings::documentModeForm(state.get()));
    EXPECT_EQ(prompts.asked().at(0).text, QStringLiteral("Pasar a uso real"));
    EXPECT_EQ(prompts.asked().at(1).title, QStringLiteral("Pasar a uso real"));
    EXPECT_EQ(snacks.value(0),
              QStringLiteral("Completa antes los datos reales del titular: razón social, NIF y domicilio."));
    EXPECT_EQ(store->session().operatingMode, QStringLiteral("pruebas"));

    // Closed without the switch: no reason is asked.
    prompts.script(false);
    test::awaitTask(business_settings::documentModeForm(state.get()));
    // The requests add up over both runs: two from the first and one confirmation from this one. A
    // fourth would mean that a reason was asked after declining.
    EXPECT_EQ(prompts.asked().size(), 3);
}

TEST_F(BusinessSettingsTest, PanelsShowOnlyTheirOwnRows) {
    // Training leaves only this one row in the documents panel, so the row for changing the mode
    // must be gone.
    store->setTrainingMode(true);
    EXPECT_EQ(rowIds(QStringLiteral("documents")), QStringList{QStringLiteral("settings-verifactu")});
    store->setTrainingMode(false);
    // Thirty entries, one a minute from 08:00 to 08:29, are more than the panel shows: it stops at
    // 25. The minute is padded to two digits, so the times stay valid and sort correctly as text.
    for (int i = 0; i < 30; ++i)
        sql::exec(
            db(),
            "INSERT INTO audit(id, actor, at, action, entity, detail) VALUES (?, ?, ?, 'login', '', 'x')",
            QStringLiteral("a%1").arg(i), owner.id,
            QStringLiteral("2026-12-15T08:%1:00.000Z").arg(i, 2, 10, QLatin1Char('0')));
    reload();
    const QStringList audit = rowIds(QStringLiteral("audit"));
    EXPECT_EQ(audit.size(), 25);
    // The thirty entries are still in the table, so the empty list comes from the waiter's session
    // and not from a lack of data.
    signInAs(waiterId);
    EXPECT_TRUE(rowIds(QStringLiteral("audit")).isEmpty());
    EXPECT_TRUE(rowIds(QStringLiteral("cutoff")).isEmpty());
}

TEST_F(BusinessSettingsTest, TheBusinessDataLockAndPaymentsAreBuiltForTheFullOwnerOnly) {
    const QStringList kinds{QStringLiteral("business"), QStringLiteral("lock"), QStringLiteral("payments")};
    // Counts the rows for whoever is signed in at the moment of the call, so the same lambda
    // serves the owner and each profile below.
    const auto built = [&] {
        int rows = 0;
        for (const QString& kind : kinds)
            rows += int(rowIds(kind).size());
        return rows;
    };
    EXPECT_EQ(built(), 6); // name, tax id, address, footer; the lock; the payment methods
    // Each case carries a function instead of an id because the sessions differ in more than the
    // employee: one needs a second step after signing in, and one has no actor at all.
    const struct {
        const char* who;
        std::function<void()> signIn;
    } others[] = {
        {"manager", [&] { signInAs(managerId); }},
        {"waiter", [&] { signInAs(waiterId); }},
        {"owner by service PIN",
         [&] {
             // This is the same owner who got six rows above. Only the service session differs, so
             // the role alone must not open these panels.
             signInAs(owner.id);
             store->setServiceSession(true);
         }},
        {"nobody", [&] { store->setActor(std::nullopt); }},
    };
    // The cases share one store and the loop restores nothing between them, so each signIn has to
    // set up the session it needs.
    for (const auto& other : others) {
        SCOPED_TRACE(other.who);
        other.signIn();
        EXPECT_EQ(built(), 0);
    }
}

TEST_F(BusinessSettingsTest, ANewEmployeeIsAskedNameRoleAndNewPin) {
    // The blanks around the name are trimmed before saving, and index 1 of the role choice is the
    // waiter, as the checks below confirm.
    prompts.script(QStringLiteral(" Luis "));
    prompts.script(1);
    prompts.script(QStringLiteral("445566"));
    test::awaitTask(business_settings::employeeForm(state.get()));
    EXPECT_EQ(askedKinds(),
              (QStringList{QStringLiteral("text"), QStringLiteral("choose"), QStringLiteral("newPin")}));
    const auto added = std::find_if(state->data().employees.begin(), state->data().employees.end(),
                                    [](const Employee& e) { return e.name == QStringLiteral("Luis"); });
    ASSERT_NE(added, state->data().employees.end());
    EXPECT_EQ(added->role, StaffRole::waiter);

    // Cancelled at the PIN: nothing is saved.
    prompts.script(QStringLiteral("Rosa"));
    prompts.script(0);
    // A null QVariant stands for closing the prompt without an answer. It comes last, when name
    // and role are already given, to show that nothing is stored before the PIN.
    prompts.script(QVariant());
    test::awaitTask(business_settings::employeeForm(state.get()));
    EXPECT_EQ(std::count_if(state->data().employees.begin(), state->data().employees.end(),
                            [](const Employee& e) { return e.name == QStringLiteral("Rosa"); }),
              0);
}

TEST_F(BusinessSettingsTest, TextFieldsCannotBeEmptiedAndAreSavedTrimmed) {
    // The blank answer is refused with an error and the prompt takes the next scripted one, so a
    // single call uses both. The second is stored without its outer blanks.
    prompts.script(QStringLiteral("   "));
    prompts.script(QStringLiteral(" B12345678 "));
    test::awaitTask(business_settings::editText(state.get(), QStringLiteral("businessTaxId"),
                                                QStringLiteral("NIF del establecimiento")));
    EXPECT_EQ(prompts.textErrors(), QStringList{QStringLiteral("Completa este campo.")});
    EXPECT_EQ(store->setting(QStringLiteral("businessTaxId")), QStringLiteral("B12345678"));
}

TEST_F(BusinessSettingsTest, TheFullCopyGoesToANewFileOnlyAndIsAudited) {
    // A fixed time pins the format: 9:07 becomes 0907, with month and day padded as well.
    EXPECT_EQ(business_settings::fullCopyFileName(QDateTime(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime)),
              QStringLiteral("Norvan-Vantela-2026-03-05_0907.sqlite"));
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("ya.sqlite"));
    // Known content in the file makes an overwrite visible: after the refusal the same four bytes
    // must be read back.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("otra");
    file.close();
    prompts.script(existing);
    test::awaitTask(saveFullCopy(*state));
    EXPECT_EQ(snacks.value(0), QStringLiteral("Elige un nombre nuevo para no sobrescribir otra copia."));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("otra"));
    const FileRequest& asked = prompts.files().last();
    // Only the start of the name is compared, since the rest depends on the clock at the time of
    // the run.
    EXPECT_TRUE(asked.suggestedName.startsWith(QStringLiteral("Norvan-Vantela-")));
    ASSERT_EQ(asked.types.size(), 1);
    EXPECT_EQ(asked.types.first().label, QStringLiteral("Base de datos Norvan"));

    const QString fresh = folder.filePath(QStringLiteral("copia.sqlite"));
    prompts.script(fresh);
    test::awaitTask(saveFullCopy(*state));
    EXPECT_TRUE(QFile::exists(fresh));
    // A count of one also shows that the refused attempt above left no audit entry.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'backupCreated'"), 1);

    // Cancelled: nothing is asked of the store.
    prompts.script(QVariant());
    test::awaitTask(saveFullCopy(*state));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'backupCreated'"), 1);
}
