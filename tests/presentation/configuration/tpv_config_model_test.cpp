/*
 * Checks TpvConfigModel, which turns stored options and staff records into sections, rows and card
 * texts and writes changes back. Static helpers such as optionRow and gridColumns are tested on
 * plain values, without a store; the other tests open a model over the fixture's store, change
 * something through it and compare the model's answer with what the store now holds. Actions that
 * ask the user return a task: the answer is scripted beforehand, or given while the task waits,
 * and the result is read after awaitTask. Option changes such as choose, step and toggleFlag take
 * effect at once and need no waiting.
 */
#include "data/handheld/pda_operations.h"
#include "data/settings/tpv_operations.h"
#include "presentation/configuration/tpv_config_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

class TpvConfigModelTest : public test::SignedInState {
protected:
    // Builds a model for the named sections and option keys and loads it at once, so data a test
    // wants in the first view must be in the store before this call. With the defaults there are
    // no option keys and no extra blocks.
    std::unique_ptr<TpvConfigModel> open(QStringList sections, QStringList keys = {}, bool extras = false) {
        auto model =
            std::make_unique<TpvConfigModel>(*store, prompts, std::move(sections), std::move(keys), extras);
        model->load();
        return model;
    }
    // Looks an employee up by id in the model's current list. The result is a reference, so the
    // tests fetch it anew after each change instead of holding on to it.
    const Employee& employee(const TpvConfigModel& model, const QString& id) {
        for (const Employee& each : model.employees()) {
            if (each.id == id)
                return each;
        }
        // A reference cannot stand for "not found", so an unknown id ends the test with an
        // exception.
        throw std::logic_error("no such employee");
    }
};

// One row of the section test: the first three members are passed to open() and the last is the
// expected result, flattened to text so that a whole view compares as one list.
struct SectionsCase {
    QStringList sections;
    QStringList keys;
    bool extras;
    QStringList shown; // per section: "title|key,key|extras"
};

TEST_F(TpvConfigModelTest, SectionsFollowTheInputs) {
    const QList<SectionsCase> cases{
        // Only the extra block, and no title for a single section.
        {{"Seguridad"}, {}, true, {"||extras"}},
        {{"Venta"}, {"pedirComensales"}, false, {"|pedirComensales|"}},
        // Table order within a section, whatever the order of the keys; titles from two sections.
        {{"Apariencia", "Venta"},
         {"pedirComensales", "botonFijoCaja", "ordenFamilias"},
         false,
         {"APARIENCIA|ordenFamilias,botonFijoCaja|", "VENTA|pedirComensales|"}},
        // Only the two sections that have an extra block show one.
        {{"Contadores", "Venta"}, {}, true, {"CONTADORES||extras", "VENTA||"}},
    };
    // Each case gets its own model, so no section or key carries over from the one before.
    for (const SectionsCase& each : cases) {
        auto model = open(each.sections, each.keys, each.extras);
        QStringList shown;
        for (const TpvConfigSection& section : model->sections()) {
            QStringList keys;
            for (const TpvOptionRow& row : section.rows)
                keys << row.key;
            // Joins a section into one text. Venta with one row and no extra block, shown next to
            // another section, becomes "VENTA|pedirComensales|"; the bars stay even when a part is
            // empty, so a missing title and a missing key list remain distinguishable.
            shown << section.title + QLatin1Char('|') + keys.join(QLatin1Char(',')) + QLatin1Char('|') +
                         (section.extras ? QStringLiteral("extras") : QString());
        }
        EXPECT_EQ(shown, each.shown) << each.sections.join(QLatin1Char(',')).toStdString();
        // load() has finished by the time open() returns, so the sections were complete when they
        // were read above.
        EXPECT_FALSE(model->loading());
    }
}

// The widths sit on both sides of the limits: 359 and 360 both give one column, 720 gives two,
// 1799 still gives four and 1800 gives five. The results match the number of whole 360s in the
// width, with at least one column and at most five.
TEST(TpvConfigGrid, ColumnsAndCells) {
    const QList<std::pair<int, int>> columns{{200, 1},  {359, 1},  {360, 1}, {720, 2},
                                             {1799, 4}, {1800, 5}, {4000, 5}};
    for (const auto& [width, expected] : columns)
        EXPECT_EQ(TpvConfigModel::gridColumns(width), expected) << width;
    // A single column has no gaps, so the cell takes the whole width.
    EXPECT_EQ(TpvConfigModel::cellWidth(359), 359);
    // Five columns have four gaps of 16 between them: 1800 - 64 = 1736, and the integer division
    // by 5 gives 347.
    EXPECT_EQ(TpvConfigModel::cellWidth(1800), (1800 - 4 * 16) / 5);
}

TEST(TpvConfigRow, ControlsReadTheStoredValue) {
    // The lookup result is dereferenced unchecked here and below, so these keys must exist in the
    // option table.
    const TpvOption& seconds = *findTpvOption(QLatin1String(option::volverSalonSegundos));
    // Zero is the lower bound of this option and has a word of its own, "Nunca", in place of "0
    // s".
    TpvOptionRow row = TpvConfigModel::optionRow(seconds, Json(qint64(0)), {});
    EXPECT_EQ(row.control, TpvControl::stepper);
    EXPECT_EQ(row.valueText, QStringLiteral("Nunca"));
    EXPECT_FALSE(row.canLess());
    EXPECT_TRUE(row.canMore());
    EXPECT_EQ(row.step, 15);
    // 600 is the upper bound: the value is still shown with its unit, but the stepper can go no
    // higher.
    row = TpvConfigModel::optionRow(seconds, Json(qint64(600)), {});
    EXPECT_EQ(row.valueText, QStringLiteral("600 s"));
    EXPECT_TRUE(row.canLess());
    EXPECT_FALSE(row.canMore());

    // A number without a maximum stops at 999; one that is not an integer starts from 0.
    TpvOption free = *findTpvOption(QLatin1String(option::copiasTicket));
    // free is a copy, unlike the references around it, so clearing its bounds does not touch the
    // shared option table.
    free.minimum.reset();
    free.maximum.reset();
    row = TpvConfigModel::optionRow(free, Json(qint64(999)), {});
    EXPECT_EQ(row.valueText, QStringLiteral("999"));
    EXPECT_FALSE(row.canMore());
    // 2.5 is read as 0, not rounded to 2 or 3. The stepper cannot go down from there, so 0 acts as
    // the floor even though the minimum was removed.
    row = TpvConfigModel::optionRow(free, Json(2.5), {});
    EXPECT_EQ(row.value, 0);
    EXPECT_FALSE(row.canLess());

    // Only a stored true ticks a flag.
    const TpvOption& flag = *findTpvOption(QLatin1String(option::pedirComensales));
    EXPECT_TRUE(TpvConfigModel::optionRow(flag, Json(true), {}).checked);
    // The text "true" is not the boolean true, so the box stays empty.
    EXPECT_FALSE(TpvConfigModel::optionRow(flag, Json("true"), {}).checked);
    EXPECT_EQ(TpvConfigModel::optionRow(flag, Json(true), {}).control, TpvControl::flag);

    // Choices: an unknown value selects nothing; the PIN modes carry their own labels.
    const TpvOption& order = *findTpvOption(QLatin1String(option::ordenFamilias));
    // selected is an index into the choices: "az" is the second entry, hence 1, and -1 means that
    // no choice matches the stored value.
    EXPECT_EQ(TpvConfigModel::optionRow(order, Json("az"), {}).selected, 1);
    EXPECT_EQ(TpvConfigModel::optionRow(order, Json("zz"), {}).selected, -1);
    row = TpvConfigModel::optionRow(*findTpvOption(QLatin1String(option::accesoCamarero)), Json("pin4"), {});
    EXPECT_EQ(row.control, TpvControl::choice);
    // An ASSERT, because the next lines index the list directly.
    ASSERT_EQ(row.choices.size(), 3);
    EXPECT_EQ(row.choices.at(1).second, QStringLiteral("PIN corto · 4 cifras"));
    EXPECT_EQ(row.choices.at(2).second, QStringLiteral("PIN completo"));
    EXPECT_EQ(row.selected, 1);

    // The default zone: the first zone as empty text, then the rooms; a removed zone selects nothing.
    const TpvOption& zone = *findTpvOption(QLatin1String(option::salonDefecto));
    Room terrace;
    terrace.id = QStringLiteral("r2");
    terrace.name = QStringLiteral("Terraza");
    // Stored empty text matches the first entry, whose key is also empty, so the default is a real
    // selection with index 0 and not -1.
    row = TpvConfigModel::optionRow(zone, Json(""), {terrace});
    EXPECT_EQ(row.control, TpvControl::zone);
    EXPECT_EQ(row.choices,
              (QList<std::pair<QString, QString>>{{QString(), QStringLiteral("La primera zona")},
                                                  {QStringLiteral("r2"), QStringLiteral("Terraza")}}));
    EXPECT_EQ(row.selected, 0);
    EXPECT_EQ(TpvConfigModel::optionRow(zone, Json("r9"), {terrace}).selected, -1);

    // A prepared option says so after its help.
    for (const TpvOption& option : tpvOptions()) {
        if (!option.prepared)
            continue;
        // The option's own default is used as the stored value, which suits whichever control the
        // option has.
        row = TpvConfigModel::optionRow(option, option.defaultValue, {});
        EXPECT_EQ(row.help, option.help + QStringLiteral(" Preparado: todavía sin efecto."));
        EXPECT_TRUE(row.prepared);
        // One prepared option is enough to check the added sentence.
        break;
    }
}

TEST_F(TpvConfigModelTest, StaffCardsAndTheHandheldMap) {
    // Both changes are written straight to the store and come before open(), so the model reads
    // them when it loads.
    PdaOperations(*store).setPdaPinless(waiterId, true);
    StaffOperations(*store).setEmployeeActive(managerId, false);
    auto model = open({TpvConfigModel::security}, {}, true);
    ASSERT_EQ(model->employees().size(), 3); // the inactive one too
    EXPECT_TRUE(model->pdaPinless(waiterId));
    EXPECT_FALSE(model->pdaPinless(owner.id));
    // The manager has no handheld entry of his own here, and that reads as false.
    EXPECT_FALSE(model->pdaPinless(managerId));

    const Employee& manager = employee(*model, managerId);
    // The role comes first, and the second part is added for an inactive employee; the active
    // owner below shows the role alone.
    EXPECT_EQ(TpvConfigModel::cardSubtitle(manager), QStringLiteral("Encargado · Desactivado"));
    EXPECT_EQ(TpvConfigModel::cardSubtitle(owner), QStringLiteral("Propietario"));
    // The line has three parts: the role, how that role identifies itself on the terminal, and
    // whether the employee has a short PIN.
    EXPECT_EQ(model->serviceLine(employee(*model, waiterId)),
              QStringLiteral("Camarero · PIN completo (6 a 12 cifras) · Sin PIN corto"));
    // Written past the model and without loading it again, yet the label below already follows the
    // new value.
    TpvOperations(*store).setTpvOption(QLatin1String(option::accesoCamarero), Json("none"));
    EXPECT_EQ(model->accessLabel(StaffRole::waiter), QStringLiteral("Sin PIN · tocar el nombre"));

    Employee nameless;
    // With neither name nor alias there is no letter to take, so a question mark fills the badge.
    EXPECT_EQ(TpvConfigModel::badgeLetter(nameless), QStringLiteral("?"));
    nameless.name = QStringLiteral("Óscar");
    // The accent is kept: the letter is "Ó", not "O".
    EXPECT_EQ(TpvConfigModel::badgeLetter(nameless), QStringLiteral("Ó"));
    // The name is still set, so the "P" below shows that an alias takes precedence over it.
    nameless.alias = QStringLiteral("Pe");
    EXPECT_EQ(TpvConfigModel::badgeLetter(nameless), QStringLiteral("P"));
}

TEST_F(TpvConfigModelTest, ARefusedChangeShowsTheStoreSentenceUntilTheNextSave) {
    auto model = open({QStringLiteral("Venta")}, {QLatin1String(option::salonDefecto)});
    QStringList notices;
    QObject::connect(model.get(), &TpvConfigModel::failed, [&](const QString& text) { notices << text; });
    // No room has this id, so the store refuses the value. choose() does not throw; the refusal
    // arrives through the failed signal and through error().
    model->choose(QLatin1String(option::salonDefecto), QStringLiteral("no-such-zone"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(model->error().isEmpty());
    // The text must be the store's own sentence and not the model's general one for a failed save.
    EXPECT_NE(model->error(), TpvConfigModel::saveFailed);
    EXPECT_EQ(model->error(), notices.first());
    // Taken as a copy, because choose() below changes the sections while the test still needs the
    // choices of this row.
    const TpvOptionRow row = model->sections().first().rows.first();
    EXPECT_EQ(row.selected, 0); // still the first zone

    // Entry 0 is "the first zone", so index 1 is the first actual room and a value the store
    // accepts.
    model->choose(QLatin1String(option::salonDefecto), row.choices.at(1).first);
    EXPECT_TRUE(model->error().isEmpty());
    EXPECT_EQ(model->sections().first().rows.first().selected, 1);
    // The successful save cleared the error without sending another notice.
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(TpvConfigModelTest, OptionChangesSaveOnceAndStepWithinBounds) {
    const QString seconds = QLatin1String(option::volverSalonSegundos);
    auto model = open({QStringLiteral("Venta")}, {seconds, QLatin1String(option::pedirComensales)});
    // The value starts at 0, its minimum, so a step down has nowhere to go and leaves no error
    // either.
    model->step(seconds, -1); // below the minimum: nothing happens
    model->step(seconds, 1);
    model->step(seconds, 1);
    // Two steps of 15 from 0 make 30. Had the refused step down counted, the result would be 15.
    EXPECT_EQ(TpvOperations(*store).tpvInt(seconds), 30);
    // toggleFlag saves the opposite of the current value, whereas setFlag below saves the value it
    // is given.
    model->toggleFlag(QLatin1String(option::pedirComensales));
    EXPECT_TRUE(TpvOperations(*store).tpvBool(QLatin1String(option::pedirComensales)));
    model->setFlag(QLatin1String(option::pedirComensales), false);
    EXPECT_FALSE(TpvOperations(*store).tpvBool(QLatin1String(option::pedirComensales)));
    EXPECT_TRUE(model->error().isEmpty());
}

TEST_F(TpvConfigModelTest, ASessionChangeDuringTheDeactivationQuestionSavesNothing) {
    auto model = open({TpvConfigModel::security}, {}, true);
    // The task is kept and not awaited, so it stays suspended at the question while the test
    // changes the session underneath it.
    auto asked = model->setActive(waiterId, false);
    ASSERT_TRUE(prompts.waiting());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Desactivar empleado"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Se conserva el historial de Pepe."));
    signInAs(managerId);
    // The answer is yes, so the change of session alone is what keeps the waiter active.
    prompts.answer(true);
    test::awaitTask(std::move(asked));
    // employees(false) leaves inactive employees out: three here means nothing was saved, and the
    // same call gives two once the deactivation goes through.
    EXPECT_EQ(StaffOperations(*store).employees(false).size(), 3);

    // The same request with the owner signed in throughout is the counterpart that does save.
    signInAs(owner.id);
    prompts.script(true);
    test::awaitTask(model->setActive(waiterId, false));
    EXPECT_EQ(StaffOperations(*store).employees(false).size(), 2);
    // The model still lists the waiter, now as inactive, and the test did not have to load it
    // again.
    EXPECT_EQ(TpvConfigModel::cardSubtitle(employee(*model, waiterId)),
              QStringLiteral("Camarero · Desactivado"));
}

TEST_F(TpvConfigModelTest, AccessWithoutPinAsksOnlyToAllow) {
    auto model = open({TpvConfigModel::security}, {}, true);
    // Allowing asks; "Cancelar" saves nothing.
    prompts.script(false);
    // This is the first question asked, which is why the titles below are read from index 1
    // onwards.
    test::awaitTask(model->setManagerPinless(managerId, true));
    EXPECT_FALSE(model->localPinless(employee(*model, managerId)));
    prompts.script(true);
    test::awaitTask(model->setManagerPinless(managerId, true));
    prompts.script(true);
    test::awaitTask(model->setOwnerManagerAccess(owner.id, true));
    prompts.script(true);
    test::awaitTask(model->setPdaPinless(waiterId, true));
    EXPECT_TRUE(model->localPinless(employee(*model, managerId)));
    // The fixture's own owner object is passed both here and after the withdrawal, so the two
    // different answers come from what the model knows and not from that object.
    EXPECT_TRUE(model->ownerManagerAccess(owner));
    EXPECT_TRUE(model->pdaPinless(waiterId));
    const QStringList titles{prompts.asked().at(1).title, prompts.asked().at(2).title,
                             prompts.asked().at(3).title};
    EXPECT_EQ(titles, (QStringList{QStringLiteral("¿Permitir el acceso sin PIN?"),
                                   QStringLiteral("¿Trabajar sin PIN en este terminal?"),
                                   QStringLiteral("¿Entrar al móvil sin PIN?")}));

    // The count is taken before three withdrawals that have no scripted answers; an unchanged
    // count afterwards shows that taking access away asks nothing.
    const qsizetype before = prompts.asked().size();
    test::awaitTask(model->setPdaPinless(waiterId, false));
    test::awaitTask(model->setOwnerManagerAccess(owner.id, false));
    test::awaitTask(model->setManagerPinless(managerId, false));
    EXPECT_EQ(prompts.asked().size(), before);
    EXPECT_FALSE(model->pdaPinless(waiterId));
    EXPECT_FALSE(model->ownerManagerAccess(owner));
    EXPECT_FALSE(model->localPinless(employee(*model, managerId)));
    EXPECT_TRUE(model->error().isEmpty());
}

TEST_F(TpvConfigModelTest, ServicePinIsFourDigitsTypedTwiceAndNotAnObviousOne) {
    auto model = open({TpvConfigModel::security}, {}, true);
    // Three answers serve two dialogs: "12a4" is refused in the first, which then takes "1111",
    // and the second "1111" is the repeat.
    prompts.script(QStringLiteral("12a4"));
    prompts.script(QStringLiteral("1111"));
    prompts.script(QStringLiteral("1111"));
    test::awaitTask(model->editServicePin(waiterId));
    EXPECT_EQ(prompts.textErrors(), QStringList{QStringLiteral("Usa exactamente 4 cifras.")});
    // texts().last() is the repeat dialog, as its label shows; it hides the input and names the
    // employee just like a dialog for a secret should.
    EXPECT_TRUE(prompts.texts().last().secret);
    EXPECT_EQ(prompts.texts().last().title, QStringLiteral("PIN de servicio de Pepe"));
    EXPECT_EQ(prompts.texts().last().label, QStringLiteral("Repite las 4 cifras"));
    // The obvious PIN passed both dialogs, being four digits typed the same way twice, and was
    // refused after that. The refusal therefore lands in error() and not in the dialog errors,
    // which still hold a single entry.
    EXPECT_EQ(model->error(), QStringLiteral("Elige un PIN menos evidente."));
    EXPECT_FALSE(employee(*model, waiterId).hasServicePin);

    // A repeat that differs is refused in its dialog; a dismissed repeat saves nothing.
    prompts.script(QStringLiteral("4826"));
    // An empty QVariant stands for a dismissed dialog, here the one for the repeat.
    prompts.script(QVariant());
    test::awaitTask(model->editServicePin(waiterId));
    EXPECT_FALSE(employee(*model, waiterId).hasServicePin);
    prompts.script(QStringLiteral("4826"));
    // The refused "4862" keeps the repeat dialog open, so the next answer goes to that dialog and
    // the first PIN is not asked for again.
    prompts.script(QStringLiteral("4862"));
    prompts.script(QStringLiteral("4826"));
    test::awaitTask(model->editServicePin(waiterId));
    EXPECT_EQ(prompts.textErrors().last(), QStringLiteral("Los PIN no coinciden."));
    // The error left by "1111" is gone after a successful save.
    EXPECT_TRUE(model->error().isEmpty());
    EXPECT_TRUE(employee(*model, waiterId).hasServicePin);
}

TEST_F(TpvConfigModelTest, ChangePinAsksANewPinAndSavesIt) {
    auto model = open({TpvConfigModel::security}, {}, true);
    // Dismissing the dialog has to end the task without an error; the second call then supplies a
    // PIN.
    prompts.script(QVariant());
    test::awaitTask(model->changePin(waiterId));
    prompts.script(QStringLiteral("86420975"));
    test::awaitTask(model->changePin(waiterId));
    EXPECT_EQ(prompts.asked().last().kind, QStringLiteral("newPin"));
    EXPECT_TRUE(model->error().isEmpty());
    // Only the new PIN clocks in now.
    EXPECT_ANY_THROW(test::awaitTask(StaffOperations(*store).clock(
        waiterId, QStringLiteral("112233"), QStringLiteral("in"), QStringLiteral("e1"))));
    // No expectation is needed: if the new PIN were refused, the exception would fail the test.
    test::awaitTask(StaffOperations(*store).clock(waiterId, QStringLiteral("86420975"), QStringLiteral("in"),
                                                  QStringLiteral("e2")));
}

} // namespace
