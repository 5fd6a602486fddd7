/*
 * Runs the staff panel's model without a window: reading a month, clocking by PIN, corrections,
 * CSV and PDF export, and role and personal permissions. A typical test opens a model on the
 * fixture's store, queues the answers the prompts will give, runs one of the model's coroutines to
 * its end and then checks records, error and store. An answer is queued before the call that asks
 * for it, except where a question is left open on purpose. The clock belongs to the fixture and
 * moves at each read, so clockAt() sets it right before an event.
 */
#include "presentation/staff/staff_panel_model.h"

#include "presentation/main/signed_in_state.h"
#include "support/eventually.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace norvan;

namespace {

const QString kOwnerPin = QStringLiteral("135790");
const QString kWaiterPin = QStringLiteral("112233");

// 1 December 2024, 09:00 local time (the tests run in Europe/Madrid, UTC+1 then).
QDateTime decemberMorning() {
    return QDateTime(QDate(2024, 12, 1), QTime(8, 0), Qt::UTC);
}

// Adds a clock of its own and a temporary folder for exports to the signed-in state. The time
// source captures this and reads now, so an assignment to now sets the time of the next event.
class StaffPanelModelTest : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        // Every read of the clock is a minute later, so each event is strictly after the last.
        store->setTimeSource([this] { return std::exchange(now, now.addSecs(60)); });
    }

    std::unique_ptr<StaffPanelModel> open(const QString& month = QStringLiteral("2024-12")) {
        auto model = std::make_unique<StaffPanelModel>(*store, prompts);
        model->setMonthText(month);
        model->load();
        return model;
    }
    // A clocking of the signed-in employee at `moment`, through the panel.
    void clockAt(StaffPanelModel& model, const QString& kind, const QString& pin, const QDateTime& moment) {
        // Earlier reads have moved the clock on, so it is set just before the clocking. The tests
        // expect exactly this moment: one more read ahead of the stamp would turn 22:59 into
        // 23:00, which in the midnight test is already another month.
        now = moment;
        prompts.script(pin);
        test::awaitTask(model.clock(kind));
    }
    QStringList kinds(const StaffPanelModel& model) const {
        QStringList shown;
        for (const TimeEvent& record : model.records())
            shown << model.recordTitle(record);
        return shown;
    }

    // std::exchange hands out the old value and stores the new one: after an assignment of 08:00
    // UTC the first read gives 08:00 and the second 08:01.
    QDateTime now = decemberMorning();
    QTemporaryDir folder;
};

} // namespace

TEST_F(StaffPanelModelTest, MonthTextsAndTheirPeriods) {
    struct Case {
        const char* text;
        const char* month; // empty: refused
    };
    // A month of 13 or 0, a missing month, a word and a full date are refused. Blanks around the
    // text and a month of one digit pass, and the result is padded: " 2024-3 " gives 2024-03.
    for (const Case& c : {Case{"2024-13", ""}, Case{"2024", ""}, Case{"marzo", ""}, Case{"2024-00", ""},
                          Case{"2024-03-05", ""}, Case{" 2024-3 ", "2024-03"}, Case{"2024-12", "2024-12"}}) {
        const QString text = QString::fromLatin1(c.text);
        // Both arms compare with c.month, so either wrong outcome fails: an accepted "2024-13"
        // would need an empty month to pass, and a refused "2024-12" meets an expected text that
        // is not empty.
        try {
            const MonthPeriod period = StaffPanelModel::monthPeriod(text);
            EXPECT_EQ(period.month, QString::fromLatin1(c.month)) << c.text;
        } catch (const PosException& refusal) {
            EXPECT_EQ(QString::fromLatin1(c.month), QString()) << c.text;
            EXPECT_EQ(refusal.message(), QStringLiteral("Mes no válido.")) << c.text;
        }
    }
    // December rolls over into January of the next year, at local midnight.
    const MonthPeriod december = StaffPanelModel::monthPeriod(QStringLiteral("2024-12"));
    // Madrid is an hour ahead of UTC in winter, so 1 December 00:00 is 30 November 23:00 UTC, and
    // the end, 1 January 00:00, is 31 December 23:00 UTC.
    EXPECT_EQ(december.from.toUTC(), QDateTime(QDate(2024, 11, 30), QTime(23, 0), Qt::UTC));
    EXPECT_EQ(december.to.toUTC(), QDateTime(QDate(2024, 12, 31), QTime(23, 0), Qt::UTC));
}

TEST_F(StaffPanelModelTest, TheRegisterEndsAtLocalMidnightAndABadMonthKeepsIt) {
    auto model = open();
    clockAt(*model, QStringLiteral("in"), kOwnerPin, QDateTime(QDate(2024, 12, 31), QTime(22, 59), Qt::UTC));
    // 00:00 on 1 January 2025 in Madrid.
    clockAt(*model, QStringLiteral("out"), kOwnerPin, QDateTime(QDate(2024, 12, 31), QTime(23, 0), Qt::UTC));
    // The exit was stored too, as the January load below shows; it is missing here because the end
    // of the month is exclusive.
    EXPECT_EQ(kinds(*model), QStringList{QStringLiteral("Olga · Entrada")});
    EXPECT_FALSE(model->error());

    model->setMonthText(QStringLiteral("2024-13"));
    model->load();
    EXPECT_EQ(model->error(), QStringLiteral("Mes no válido."));
    EXPECT_EQ(kinds(*model), QStringList{QStringLiteral("Olga · Entrada")});

    model->setMonthText(QStringLiteral("2025-01"));
    model->load();
    EXPECT_FALSE(model->error());
    EXPECT_EQ(kinds(*model), QStringList{QStringLiteral("Olga · Salida")});
}

TEST_F(StaffPanelModelTest, ClockingTakesTheOwnPinAndTheStoreKeepsTheOrder) {
    auto model = open();
    prompts.script(QVariant()); // the PIN pad dismissed
    test::awaitTask(model->clock(QStringLiteral("in")));
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_FALSE(model->error());

    // Someone else's PIN is refused on the pad, which stays open for the right one.
    now = decemberMorning();
    // Both answers go to the same clock() call, in the order queued: the first is refused, the pad
    // asks again and takes the second. The refusal stays on the pad and does not become the
    // model's error.
    prompts.script(kWaiterPin);
    prompts.script(kOwnerPin);
    test::awaitTask(model->clock(QStringLiteral("in")));
    EXPECT_EQ(prompts.pinRefusals(), QStringList{QStringLiteral("PIN incorrecto.")});
    EXPECT_FALSE(model->error());
    clockAt(*model, QStringLiteral("out"), kOwnerPin, decemberMorning().addSecs(3600));
    EXPECT_FALSE(model->error());
    // The PIN is right, so this refusal comes from the order of events: a second exit has no open
    // entry to close. The two records stay as they were.
    clockAt(*model, QStringLiteral("out"), kOwnerPin, decemberMorning().addSecs(7200));
    EXPECT_EQ(model->error(), QStringLiteral("El fichaje no corresponde al estado actual o a su fecha."));
    EXPECT_EQ(kinds(*model),
              (QStringList{QStringLiteral("Olga · Entrada"), QStringLiteral("Olga · Salida")}));
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(prompts.asked().last().kind, QStringLiteral("pin"));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("PIN para fichar"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Salida de Olga"));
}

// What a person sees follows the session at the time of the load, not the one in which the model
// was opened: the same model serves owner, waiter and manager in turn.
TEST_F(StaffPanelModelTest, WithoutReportsOnlyOwnRecordsWithThemEveryoneByName) {
    auto model = open();
    clockAt(*model, QStringLiteral("in"), kOwnerPin, decemberMorning());
    signInAs(waiterId);
    clockAt(*model, QStringLiteral("in"), kWaiterPin, decemberMorning().addSecs(600));
    EXPECT_EQ(kinds(*model), QStringList{QStringLiteral("Pepe · Entrada")});
    EXPECT_FALSE(model->ownerSignedIn());

    signInAs(owner.id);
    StaffOperations(*store).setEmployeeActive(waiterId, false);
    signInAs(managerId);
    model->load();
    EXPECT_EQ(kinds(*model),
              (QStringList{QStringLiteral("Olga · Entrada"), QStringLiteral("Pepe · Entrada")}));
}

// correct() asks first for the date and then for the reason, and adds a record that points at the
// original instead of changing it. Dismissing either question stores nothing and is no error.
TEST_F(StaffPanelModelTest, CorrectingACorrectionNamesTheOriginal) {
    auto model = open();
    clockAt(*model, QStringLiteral("in"), kOwnerPin, decemberMorning());
    const TimeEvent original = model->records().first();

    prompts.script(QVariant()); // the date question dismissed
    test::awaitTask(model->correct(original));
    prompts.script(QStringLiteral("2024-12-01 09:20"));
    prompts.script(QVariant()); // the reason dismissed
    test::awaitTask(model->correct(original));
    EXPECT_EQ(model->records().size(), 1);
    EXPECT_FALSE(model->error());
    EXPECT_EQ(prompts.texts().first().initial, QStringLiteral("2024-12-01 09:00"));
    EXPECT_EQ(prompts.texts().first().label, QStringLiteral("Valor"));

    // One answer is enough here, as an unreadable date ends the correction before a reason is
    // asked.
    prompts.script(QStringLiteral("1 de diciembre"));
    test::awaitTask(model->correct(original));
    EXPECT_EQ(model->error(), QStringLiteral("Fecha no válida. Usa aaaa-MM-dd HH:mm."));

    prompts.script(QStringLiteral("2024-12-01 09:20"));
    prompts.script(QStringLiteral("Llegó antes"));
    test::awaitTask(model->correct(original));
    ASSERT_EQ(model->records().size(), 2);
    const TimeEvent correction = model->records().last();
    EXPECT_EQ(correction.originalId, original.id);

    // The new record takes the original's id, not that of the correction it was made from, so the
    // links stay one step deep.
    prompts.script(QStringLiteral("2024-12-01 09:10"));
    prompts.script(QStringLiteral("Revisado"));
    test::awaitTask(model->correct(correction));
    EXPECT_FALSE(model->error());
    ASSERT_EQ(model->records().size(), 3);
    QStringList lines;
    for (const TimeEvent& record : model->records()) {
        EXPECT_TRUE(!record.originalId || *record.originalId == original.id);
        lines << model->recordSubtitle(record);
    }
    // The order is by effective time, not by entry: 09:10 was typed after 09:20 yet stands before
    // it.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("01/12/2024 09:00\nOriginal · Fichaje por PIN"),
                                  QStringLiteral("01/12/2024 09:10\nCorrección que conserva el original · "
                                                 "Revisado"),
                                  QStringLiteral("01/12/2024 09:20\nCorrección que conserva el original · "
                                                 "Llegó antes")}));
}

TEST_F(StaffPanelModelTest, TheCsvHoldsTheRecordsShownUnderTheirOwnMonth) {
    auto model = open();
    clockAt(*model, QStringLiteral("in"), kOwnerPin, decemberMorning());
    // A record whose employee is gone from the list.
    sql::exec(db(), "PRAGMA foreign_keys = OFF");
    // The employee 'gone' does not exist, which is why foreign keys are off around this insert.
    // 17:00 UTC is 18:00 in Madrid, the time expected in the file.
    sql::exec(db(),
              "INSERT INTO timeEvents(id, employeeId, kind, originalId, effectiveAt, reason, actor, at) "
              "VALUES ('e2', 'gone', 'out', NULL, '2024-12-02T17:00:00.000Z', 'Fichaje \"manual\"', 'gone', "
              "'2024-12-02T17:00:00.000Z')");
    sql::exec(db(), "PRAGMA foreign_keys = ON");
    model->load();
    EXPECT_EQ(kinds(*model).last(), QStringLiteral("Empleado · Salida"));

    // Another month typed without "Consultar".
    model->setMonthText(QStringLiteral("2025-02"));
    const QString path = folder.filePath(QStringLiteral("registro.csv"));
    prompts.script(path);
    test::awaitTask(model->exportMonth(false));
    // The suggested name follows the loaded month, 2024-12, and not the 2025-02 waiting in the
    // field; the rows written are December's too.
    EXPECT_EQ(prompts.files().last().suggestedName, QStringLiteral("fichajes-2024-12.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // No correction, so no column for one; an open entry counts nothing and says so.
    const QByteArray expected =
        QStringLiteral(
            "\uFEFF\"FISCAL NO CONECTADO · CONTROL INTERNO\";\"Registro local\"\r\n"
            "\"Empleado\";\"Evento\";\"Fecha efectiva\";\"Motivo\";\"Registrado por\"\r\n"
            "\"Olga\";\"Entrada\";\"01/12/2024 09:00\";\"Fichaje por PIN\";\"Olga\"\r\n"
            "\"Empleado archivado\";\"Salida\";\"02/12/2024 18:00\";\"Fichaje \"\"manual\"\"\";"
            "\"Empleado archivado\"\r\n"
            "\"Horas trabajadas · de entrada o vuelta de pausa a pausa o salida; cuentan el día en "
            "que empiezan\"\r\n"
            "\"Empleado\";\"Día\";\"Horas (h:mm)\"\r\n"
            "\"Olga\";\"01/12/2024\";\"0:00 · entrada sin salida, no cuenta\"\r\n"
            "\"Olga\";\"Total del mes\";\"0:00\"")
            .toUtf8();
    // Comparing whole bytes also fixes the byte order mark, the CRLF between rows, the absence of
    // a line end after the last one and the doubling of quotes inside a cell. The exit without an
    // entry is listed as an event but gives no row of hours.
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(model->saved(),
              QStringLiteral("Registro guardado en ") + QDir::toNativeSeparators(path) + QLatin1Char('.'));
    // The reload after the export reads the month in the field.
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_EQ(model->shownMonth(), QStringLiteral("2025-02"));
}

TEST_F(StaffPanelModelTest, TheMonthReadsInNamesWithHoursPerDayAndMonth) {
    // Month 1 means January 2025 and the others 2024, which is enough for a test that crosses one
    // new year.
    const auto madrid = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(month == 1 ? 2025 : 2024, month, day), QTime(hour, minute), Qt::LocalTime)
            .toUTC();
    };
    auto model = open();
    // A day with a break, and a night past midnight.
    const std::pair<const char*, QDateTime> olga[] = {
        {"in", madrid(12, 2, 9, 0)},    {"pause", madrid(12, 2, 13, 0)}, {"resume", madrid(12, 2, 13, 30)},
        {"out", madrid(12, 2, 17, 15)}, {"in", madrid(12, 3, 21, 0)},    {"out", madrid(12, 4, 1, 30)}};
    for (const auto& [kind, moment] : olga)
        clockAt(*model, QString::fromLatin1(kind), kOwnerPin, moment);
    // The month's last night ends in January.
    signInAs(waiterId);
    clockAt(*model, QStringLiteral("in"), kWaiterPin, madrid(12, 31, 22, 0));
    // This exit falls outside the month shown but still closes its last stretch: 22:00 to 02:00
    // counts as 4:00 on 31 December, the day it starts.
    clockAt(*model, QStringLiteral("out"), kWaiterPin, madrid(1, 1, 2, 0));
    signInAs(owner.id);
    model->load();
    // The first entry corrected half an hour earlier.
    prompts.script(QStringLiteral("2024-12-02 08:30"));
    prompts.script(QStringLiteral("Olvidó fichar"));
    test::awaitTask(model->correct(model->records().first()));
    ASSERT_FALSE(model->error());
    // Olga's 2 December is 08:30 to 13:00 and 13:30 to 17:15, so 4:30 and 3:45 make 8:15. The
    // night of 3 December, 21:00 to 01:30, adds 4:30, and the total is 12:45. The replaced entry
    // at 09:00 no longer counts.
    EXPECT_EQ(model->monthHoursLine(), QStringLiteral("Horas del mes · Olga 12:45 · Pepe 4:00"));

    const QList<QStringList> rows = model->exportRows();
    // One heading, eight events and seven rows of hours. The events are Olga's six clockings, her
    // correction and Pepe's entry; the hours are a note, a heading, three days and two totals.
    ASSERT_EQ(rows.size(), 1 + 8 + 7);
    EXPECT_EQ(rows.first(), (QStringList{"Empleado", "Evento", "Fecha efectiva", "Registro original",
                                         "Motivo", "Registrado por"}));
    EXPECT_EQ(rows.at(1), (QStringList{"Olga", "Entrada", "02/12/2024 08:30",
                                       "Corrige Entrada del 02/12/2024 09:00", "Olvidó fichar", "Olga"}));
    EXPECT_EQ(rows.at(8),
              (QStringList{"Pepe", "Entrada", "31/12/2024 22:00", "", "Fichaje por PIN", "Pepe"}));
    EXPECT_EQ(rows.mid(10), (QList<QStringList>{{"Empleado", "Día", "Horas (h:mm)"},
                                                {"Olga", "02/12/2024", "8:15"},
                                                {"Olga", "03/12/2024", "4:30"},
                                                {"Olga", "Total del mes", "12:45"},
                                                {"Pepe", "31/12/2024", "4:00"},
                                                {"Pepe", "Total del mes", "4:00"}}));

    // The PDF as a reader gets it: the notice heads the page, people and events by name.
    const QString path = folder.filePath(QStringLiteral("elegido.pdf"));
    prompts.script(path);
    test::awaitTask(model->exportMonth(true));
    ASSERT_FALSE(model->error());
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        GTEST_SKIP() << "pdftotext is missing (Debian's poppler-utils)";
    QProcess reader;
    reader.start(tool, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                        QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(30000));
    QStringList lines;
    // simplified() turns the runs of blanks between the columns into single ones, so the texts
    // below can be matched with one space.
    for (const QString& line : QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("Registro de jornada · 2024-12 · Registro local"));
    EXPECT_EQ(lines.at(1), QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("Empleado Evento Fecha efectiva")))
        << lines.at(2).toStdString();
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(text.count(QStringLiteral("FISCAL NO CONECTADO")), 1);
    EXPECT_FALSE(text.contains(owner.id));
    EXPECT_FALSE(text.contains(QStringLiteral(" in ")));
    // Cells are centred in their row: a one-line name sits between the lines of a wrapped date.
    EXPECT_TRUE(text.contains(QStringLiteral("Pepe Entrada"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Olga Total del mes 12:45"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Pepe Total del mes 4:00")));
}

TEST_F(StaffPanelModelTest, ExportFailuresAndCancels) {
    auto model = open();
    prompts.script(QVariant()); // no path chosen
    test::awaitTask(model->exportMonth(true));
    EXPECT_FALSE(model->error());

    prompts.script(folder.filePath(QStringLiteral("no-such-folder/registro.pdf")));
    test::awaitTask(model->exportMonth(true));
    EXPECT_EQ(model->error(), QStringLiteral("No se pudo guardar el archivo en esa carpeta. Elige otra."));

    // The session changes while the file question is open.
    const QString path = folder.filePath(QStringLiteral("registro.pdf"));
    // No answer is queued this time, so the export stops at the file question. The task is kept,
    // and the session changes before the answer arrives.
    auto exporting = model->exportMonth(true);
    ASSERT_EVENTUALLY(prompts.waiting());
    signInAs(managerId);
    prompts.answer(path);
    test::awaitTask(std::move(exporting));
    EXPECT_EQ(model->error(),
              QStringLiteral("La sesión ha cambiado. Vuelve a abrir el registro para exportarlo."));
    // The refusal comes before anything is written, so no file is left at the chosen path.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(model->busy());

    // The same model and path work now, because this export starts and ends under the manager's
    // session.
    prompts.script(path);
    test::awaitTask(model->exportMonth(true));
    EXPECT_FALSE(model->error());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// Role rules come first and a person's exceptions lie over them: an exception wins, and a rule
// left blank falls back to the role's.
TEST_F(StaffPanelModelTest, PersonExceptionsBlankDiscountAndResetInheritance) {
    auto model = open();
    // The panel starts on the waiter role's rules.
    EXPECT_FALSE(model->selectedEmployee());
    EXPECT_EQ(model->permissionsHeading(), QStringLiteral("Configuración del rol Camarero"));
    model->cyclePermission(QStringLiteral("refund"));
    model->cyclePermission(QStringLiteral("refund"));
    EXPECT_EQ(model->permissionState(QStringLiteral("refund")), QStringLiteral("Permitido"));
    model->setDiscountText(QStringLiteral(" 10 "));
    model->savePermissions();
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(store->rolePermissions(StaffRole::waiter)["refund"].get<bool>());
    EXPECT_EQ(store->rolePermissions(StaffRole::waiter)["discountMax"], 10);

    Employee waiter;
    for (const Employee& employee : model->employees())
        if (employee.id == waiterId)
            waiter = employee;
    model->chooseEmployee(waiter);
    EXPECT_EQ(model->permissionsHeading(), QStringLiteral("Excepciones de Pepe · vacío = heredar del rol"));
    model->setDiscountText(QStringLiteral("veinte"));
    model->savePermissions();
    EXPECT_EQ(model->error(), QStringLiteral("El límite de descuento debe estar entre 0 y 100."));

    model->setDiscountText(QStringLiteral("25"));
    model->cyclePermission(QStringLiteral("invite"));
    model->setAliasText(QStringLiteral("Pep"));
    model->setColour(StaffPanelModel::colours().at(2));
    model->savePermissions();
    // Reads the employee from the store afresh at each call, so the checks see what was saved and
    // not what the panel's fields hold.
    const auto storedWaiter = [&] {
        for (const Employee& employee : StaffOperations(*store).employees())
            if (employee.id == waiterId)
                return employee;
        return Employee();
    };
    EXPECT_EQ(storedWaiter().permissions, (Json{{"invite", false}, {"discountMax", 25}}));
    EXPECT_EQ(store->effectivePermissions(storedWaiter())["discountMax"], 25);

    // A blank field inherits the role's limit.
    model->setDiscountText(QStringLiteral(" "));
    model->savePermissions();
    // The key goes away instead of turning into 0, which would be a limit of its own; the role's
    // 10 applies again.
    EXPECT_EQ(storedWaiter().permissions, (Json{{"invite", false}}));
    EXPECT_EQ(store->effectivePermissions(storedWaiter())["discountMax"], 10);

    // Clears the personal rules but leaves alias and colour alone. Once saved, the permissions are
    // an empty object, so each rule comes from the role.
    model->resetInheritance();
    EXPECT_EQ(model->discountText(), QString());
    EXPECT_EQ(model->aliasText(), QStringLiteral("Pep"));
    model->savePermissions();
    EXPECT_FALSE(model->error());
    EXPECT_EQ(storedWaiter().permissions, Json::object());
    EXPECT_EQ(storedWaiter().alias, QStringLiteral("Pep"));
    EXPECT_EQ(storedWaiter().color, StaffPanelModel::colours().at(2));
}
